import type { CommandFields } from "./phone-pairing";

/** How often, at most, the phone sends its microphone level on its own. */
export const PHONE_LEVEL_MS = 500;

/**
 * The phone's microphone level, for the computer's overlay: every level is
 * kept for the next partial text, and one is sent on its own at most every
 * `intervalMs`. A send that fails is dropped: the next level replaces it.
 */
export function createPhoneLevelReporter(
  send: (fields: CommandFields) => Promise<void>,
  now: () => number = Date.now,
  intervalMs = PHONE_LEVEL_MS,
) {
  let level = 0;
  let sentAt = Number.NEGATIVE_INFINITY;
  return {
    level: () => level,
    onLevel(value: number): void {
      level = value;
      const at = now();
      if (at - sentAt < intervalMs) return;
      sentAt = at;
      void send({ level }).catch(() => undefined);
    },
  };
}
