import { useEffect, useState, type ReactNode } from "react";
import { isDesktopApp } from "@/shared/session";
import { mergeClasses } from "@/shared/ui";
import { getPlatform } from "../native-info";

/** The platform name, or "" until it is known and when asking fails: macOS-only controls stay hidden then. */
export function usePlatform(): string {
  const [platform, setPlatform] = useState("");
  useEffect(() => {
    if (!isDesktopApp()) return;
    let live = true;
    getPlatform().then(
      (name) => live && setPlatform(name),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return platform;
}

export function PaneIntro({ children }: { children: ReactNode }) {
  return <p className="text-sm text-muted-foreground">{children}</p>;
}

export function PaneSection({ title, hint, children }: { title: string; hint?: string; children: ReactNode }) {
  return (
    <section className="grid gap-2">
      <div className="grid gap-0.5">
        <h4 className="text-sm font-semibold">{title}</h4>
        {hint ? <p className="text-xs text-muted-foreground">{hint}</p> : null}
      </div>
      {children}
    </section>
  );
}

export interface ChoiceOption<T extends string> {
  value: T;
  label: string;
  hint?: string;
}

/** A row of buttons of which one is chosen (a radio group). */
export function ChoiceButtons<T extends string>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: readonly ChoiceOption<T>[];
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="grid gap-2 sm:grid-cols-[repeat(auto-fit,minmax(9rem,1fr))]">
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={option.value === value}
          onClick={() => onChange(option.value)}
          className={mergeClasses(
            "grid gap-0.5 rounded-xl border p-3 text-left text-sm",
            option.value === value ? "border-primary bg-primary/5 font-medium" : "border-border hover:bg-muted",
          )}
        >
          <span>{option.label}</span>
          {option.hint ? <span className="text-xs font-normal text-muted-foreground">{option.hint}</span> : null}
        </button>
      ))}
    </div>
  );
}
