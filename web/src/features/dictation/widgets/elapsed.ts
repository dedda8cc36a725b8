// The elapsed time of a consultation, as the screens show it.

const two = (value: number) => String(value).padStart(2, "0");

/** "mm:ss"; minutes go past 59 rather than wrapping into hours. */
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${two(Math.floor(whole / 60))}:${two(whole % 60)}`;
}

export function elapsedSeconds(startedAtMs: number | null | undefined, nowMs: number = Date.now()): number {
  if (!startedAtMs) return 0;
  return Math.max(0, Math.floor((nowMs - startedAtMs) / 1000));
}
