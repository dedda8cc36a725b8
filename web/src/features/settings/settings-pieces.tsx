import { useId, type ReactNode } from "react";
import { Icon, Label, Switch, mergeClasses } from "@/shared/ui";

export interface SettingSwitchRowProps {
  label: string;
  hint?: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  id?: string;
  "data-testid"?: string;
}

export function SettingSwitchRow({ label, hint, checked, onCheckedChange, disabled, id, "data-testid": testId }: SettingSwitchRowProps) {
  const generated = useId();
  const switchId = id ?? generated;
  return (
    <div className="flex items-center justify-between gap-4 py-3">
      <div className="grid gap-1">
        <Label htmlFor={switchId}>{label}</Label>
        {hint ? <p className="text-xs text-muted-foreground">{hint}</p> : null}
      </div>
      <Switch id={switchId} checked={checked} onCheckedChange={onCheckedChange} disabled={disabled} data-testid={testId} />
    </div>
  );
}

const NOTICE_STYLES = {
  danger: { icon: "triangle-exclamation", className: "border-destructive/40 bg-destructive/10 text-destructive" },
  success: { icon: "circle-check", className: "border-success/40 bg-success/10 text-success" },
  warning: { icon: "circle-info", className: "border-gold/40 bg-gold/10 text-foreground" },
} as const;

export interface NoticeProps {
  variant: keyof typeof NOTICE_STYLES;
  title?: string;
  children?: ReactNode;
  className?: string;
}

export function Notice({ variant, title, children, className }: NoticeProps) {
  const style = NOTICE_STYLES[variant];
  return (
    <div
      role={variant === "danger" ? "alert" : "status"}
      className={mergeClasses("flex gap-3 rounded-xl border p-3 text-sm", style.className, className)}
    >
      <Icon icon={style.icon} className="mt-0.5" />
      <div className="grid gap-1">
        {title ? <p className="font-semibold">{title}</p> : null}
        {children ? <div className="text-foreground/80">{children}</div> : null}
      </div>
    </div>
  );
}

export function SettingsSkeleton({ label }: { label: string }) {
  return (
    <div data-testid="settings-loading" aria-busy="true" aria-label={label} className="grid gap-3 py-2">
      {[0, 1, 2, 3].map((bar) => (
        <div key={bar} className="h-10 animate-pulse rounded-lg bg-muted" />
      ))}
    </div>
  );
}
