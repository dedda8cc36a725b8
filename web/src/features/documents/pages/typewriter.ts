// Reveals a generated title a character at a time. Characters are Unicode
// code points, so a character outside the Basic Multilingual Plane (an emoji, a
// rare ideograph) never shows as half a surrogate pair.

export const TYPEWRITER_INTERVAL_MS = 24;

export interface Typewriter {
  /** Cancels: nothing more is shown, and `finished` settles. */
  stop(): void;
  /** Shows the whole text at once when it is not all shown yet, then finishes. */
  complete(): void;
  finished: Promise<void>;
}

export function typewriter(text: string, onUpdate: (shown: string) => void, intervalMs = TYPEWRITER_INTERVAL_MS): Typewriter {
  const characters = Array.from(text);
  let shown = 0;
  let timer: ReturnType<typeof setInterval> | null = null;
  let settle!: () => void;
  const finished = new Promise<void>((resolve) => {
    settle = resolve;
  });
  let done = false;

  const finish = () => {
    if (done) return;
    done = true;
    if (timer !== null) clearInterval(timer);
    timer = null;
    settle();
  };
  const reveal = () => {
    shown += 1;
    onUpdate(characters.slice(0, shown).join(""));
    if (shown >= characters.length) finish();
  };

  if (characters.length === 0) {
    onUpdate("");
    finish();
  } else {
    reveal();
    if (!done) timer = setInterval(reveal, intervalMs);
  }

  return {
    stop: finish,
    complete() {
      if (done) return;
      if (shown < characters.length) {
        shown = characters.length;
        onUpdate(text);
      }
      finish();
    },
    finished,
  };
}
