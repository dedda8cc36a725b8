// A dictation may begin with the words "mode assistant" or "mode dictée": the
// physician switches mode by voice, and those words are not part of the text.
import type { DictationMode } from "@/features/settings";

/** Lower case without accents: how spoken words are compared. */
export const foldAccents = (text: string) =>
  text
    .toLowerCase()
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "");

const SPOKEN_MODES: ReadonlyArray<[RegExp, DictationMode]> = [
  [/^mode\s+assistant\b[\s,.:;!?-]*/, "assistant"],
  [/^mode\s+dictee\b[\s,.:;!?-]*/, "dictation"],
];

export function detectSpokenModeSwitch(text: string): { mode: DictationMode | null; text: string } {
  // Precomposed accents fold to one letter, so the folded prefix has the
  // length of the spoken one once the text is composed.
  const rest = text.replace(/^\s+/, "").normalize("NFC");
  const folded = foldAccents(rest);
  for (const [pattern, mode] of SPOKEN_MODES) {
    const match = pattern.exec(folded);
    if (match) return { mode, text: rest.slice(match[0].length).replace(/^\s+/, "") };
  }
  return { mode: null, text: rest };
}
