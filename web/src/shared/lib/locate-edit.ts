// Placing an anchored edit in a text. The AI quotes the passage it changes; a
// quote that differs from the text only by apostrophes, quotation marks,
// spacing or invisible characters must still land on the passage it means.

/** One anchored edit: the text just before the passage, the passage, and what replaces it. */
export interface EditInput {
  anchorBefore: string;
  oldText: string;
  newText: string;
}

export interface TextRange {
  start: number;
  end: number;
}

export interface NormalizedText {
  text: string;
  /** For every normalised character, where its source span starts and ends (UTF-16 offsets). */
  starts: number[];
  ends: number[];
}

export function isEffectiveEdit(edit: EditInput): boolean {
  return edit.oldText !== "" || edit.newText !== "";
}

const ZERO_WIDTH = new Set(["\u200b", "\u200c", "\u200d", "\u2060", "\ufeff", "\u00ad"]);
const SUBSTITUTES: Record<string, string> = {
  "\u2018": "'",
  "\u2019": "'",
  "\u02bc": "'",
  "\u201c": '"',
  "\u201d": '"',
};
const isSpace = (char: string) => /\s/.test(char);

export function normalizeForMatch(source: string): NormalizedText {
  let text = "";
  const starts: number[] = [];
  const ends: number[] = [];
  let index = 0;
  while (index < source.length) {
    const char = source[index]!;
    if (ZERO_WIDTH.has(char)) {
      index += 1;
      continue;
    }
    if (isSpace(char)) {
      // The run takes in invisible characters only when more white space follows them.
      let runEnd = index + 1;
      let scan = runEnd;
      while (scan < source.length && (isSpace(source[scan]!) || ZERO_WIDTH.has(source[scan]!))) {
        scan += 1;
        if (isSpace(source[scan - 1]!)) runEnd = scan;
      }
      text += " ";
      starts.push(index);
      ends.push(runEnd);
      index = runEnd;
      continue;
    }
    text += SUBSTITUTES[char] ?? char;
    starts.push(index);
    ends.push(index + 1);
    index += 1;
  }
  return { text, starts, ends };
}

export function locateEdit(text: string, edit: EditInput): TextRange | null {
  const needle = edit.anchorBefore + edit.oldText;
  if (needle === "") return { start: 0, end: 0 };

  const exact = text.indexOf(needle);
  if (exact >= 0) {
    const start = exact + edit.anchorBefore.length;
    return { start, end: start + edit.oldText.length };
  }

  const source = normalizeForMatch(text);
  const wanted = normalizeForMatch(needle).text;
  if (wanted.trim() === "") return null;
  const o = source.text.indexOf(wanted);
  if (o < 0) return null;

  const last = o + wanted.length - 1;
  const a = normalizeForMatch(edit.anchorBefore).text.length;
  const k = normalizeForMatch(edit.oldText).text.length;
  const matchEnd = source.ends[last] ?? text.length;
  if (k === 0) {
    const at = a > 0 ? (source.ends[o + a - 1] ?? matchEnd) : source.starts[o]!;
    return { start: at, end: at };
  }
  const first = Math.min(o + Math.max(0, wanted.length - k), last);
  return { start: source.starts[first]!, end: matchEnd };
}
