import * as SwitchPrimitive from "@radix-ui/react-switch";
import { cva } from "class-variance-authority";
import type { ComponentProps } from "react";
import { mergeClasses } from "./merge-classes";

const trackVariants = cva(
  "peer inline-flex shrink-0 cursor-pointer items-center rounded-full border-2 border-transparent transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 disabled:cursor-not-allowed disabled:opacity-50 data-[state=checked]:bg-primary data-[state=unchecked]:bg-input",
  { variants: { size: { default: "h-6 w-11", lg: "h-9 w-16" } }, defaultVariants: { size: "default" } },
);

const thumbVariants = cva(
  "pointer-events-none block rounded-full bg-white shadow-md ring-0 transition-transform data-[state=unchecked]:translate-x-0",
  {
    variants: {
      size: { default: "h-5 w-5 data-[state=checked]:translate-x-5", lg: "h-7 w-7 data-[state=checked]:translate-x-7" },
    },
    defaultVariants: { size: "default" },
  },
);

export interface SwitchProps extends ComponentProps<typeof SwitchPrimitive.Root> {
  size?: "default" | "lg";
}

export function Switch({ className, size = "default", ...props }: SwitchProps) {
  return (
    <SwitchPrimitive.Root className={mergeClasses(trackVariants({ size }), className)} {...props}>
      <SwitchPrimitive.Thumb className={thumbVariants({ size })} />
    </SwitchPrimitive.Root>
  );
}
