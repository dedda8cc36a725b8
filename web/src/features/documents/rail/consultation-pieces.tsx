// Pieces that the rail's consultation panel and the dock share.
import { useEffect, useId, useState } from "react";
import { AmbientWave, elapsedSeconds, formatElapsed, type AmbientModelOptions } from "@/features/dictation";
import { Icon, mergeClasses } from "@/shared/ui";

const ELAPSED_REFRESH_MS = 250;

/** Whole seconds since `startedAtMs`, refreshed four times a second while there is a start. */
export function useElapsedSeconds(startedAtMs: number | null | undefined): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!startedAtMs) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), ELAPSED_REFRESH_MS);
    return () => clearInterval(timer);
  }, [startedAtMs]);
  return elapsedSeconds(startedAtMs, Math.max(now, startedAtMs ?? 0));
}

export function ListeningLevel({ dual, className }: { dual: boolean; className?: string }) {
  return (
    <div className={mergeClasses("min-w-0 flex-1 overflow-hidden", className)}>
      <AmbientWave level={0} dual={dual} barCount={32} />
    </div>
  );
}

export function ListeningClock({ seconds, testId }: { seconds: number; testId?: string }) {
  return (
    <span data-testid={testId} className="text-sm tabular-nums text-muted-foreground">
      {formatElapsed(seconds)}
    </span>
  );
}

export function Shortcut({ value }: { value: string }) {
  return value ? <kbd className="rounded border border-border bg-muted px-1 font-sans text-[11px]">{value}</kbd> : null;
}

export function ModelChip({ name }: { name: string }) {
  return name ? (
    <span className="inline-flex w-fit items-center gap-1 rounded-full bg-muted px-2 py-0.5 text-xs text-muted-foreground">
      <Icon icon="fa-solid fa-file-lines" />
      {name}
    </span>
  ) : null;
}

export interface ModelSelectProps {
  options: AmbientModelOptions;
  value: string;
  onChange: (value: string) => void;
  label: string;
  /** The label is read by screen readers only. */
  hiddenLabel?: boolean;
  /** With the automatic choice (empty value) first. */
  withAuto: boolean;
  defaultSuffix: string;
  testId: string;
  disabled?: boolean;
}

export function ModelSelect({
  options,
  value,
  onChange,
  label,
  hiddenLabel = false,
  withAuto,
  defaultSuffix,
  testId,
  disabled = false,
}: ModelSelectProps) {
  const id = useId();
  return (
    <div className="flex min-w-0 items-center gap-2">
      <label htmlFor={id} className={hiddenLabel ? "sr-only" : "shrink-0 text-xs text-muted-foreground"}>
        {label}
      </label>
      <select
        id={id}
        data-testid={testId}
        value={value}
        disabled={disabled}
        onChange={(event) => onChange(event.target.value)}
        className="h-8 min-w-0 flex-1 rounded-md border border-border bg-card px-2 text-sm disabled:opacity-50"
      >
        {withAuto ? <option value="">{options.autoLabel}</option> : null}
        {options.templates.map((template) => (
          <option key={template.id} value={template.id}>
            {template.name}
            {template.isDefault ? defaultSuffix : ""}
          </option>
        ))}
      </select>
    </div>
  );
}
