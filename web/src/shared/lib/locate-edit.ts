// Placing an anchored edit in a document of the application. The AI quotes
// the passage it changes; a quote that differs from the text only by quote
// forms, case, spacing or invisible characters must still land on the
// passage it means, and a passage that starts or ends inside a word ("10 mg"
// within "110 mg") is another passage.
//
// The host places edits in other applications by the same rules, and one
// table of cases checks both. This placer differs from the host's in two
// ways, on purpose: the anchor and the passage are searched as written (up to
// the forms above), never approximately, because a document's text is the
// one the AI was given whole, not a reading of another program's field that
// may differ from it; and the first occurrence wins, because a document has
// no caret to be near (so an insertion without anchor goes at its start). It is written here, not asked of the host, because the
// documents are edited in the browser too, where there is no host.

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
  "\u201a": "'",
  "\u201b": "'",
  "\u2032": "'",
  "\u02bc": "'",
  "`": "'",
  "\u00b4": "'",
  "\u201c": '"',
  "\u201d": '"',
  "\u201e": '"',
  "\u201f": '"',
  "\u2033": '"',
  "\u00ab": '"',
  "\u00bb": '"',
};
const isSpace = (char: string) => /^[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]$/.test(char);

/** Lower case, one character for one; a character whose lower case is longer (İ) stays. */
function foldCase(char: string): string {
  const lower = char.toLowerCase();
  return lower.length === char.length ? lower : char;
}

/** Letters and digits of the scripts a note is written in (Latin with its accented forms, Greek, Cyrillic). */
function isWordChar(char: string | undefined): boolean {
  if (char === undefined) return false;
  const c = char.codePointAt(0)!;
  if (/^[0-9A-Za-z]$/.test(char)) return true;
  if (c >= 0xc0 && c <= 0x24f) return c !== 0xd7 && c !== 0xf7;
  return c >= 0x370 && c <= 0x4ff;
}

function standsAlone(text: string, { start, end }: TextRange): boolean {
  if (isWordChar(text[start]) && isWordChar(text[start - 1])) return false;
  return !(end > 0 && isWordChar(text[end - 1]) && isWordChar(text[end]));
}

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
    text += foldCase(SUBSTITUTES[char] ?? char);
    starts.push(index);
    ends.push(index + 1);
    index += 1;
  }
  return { text, starts, ends };
}

export function locateEdit(text: string, edit: EditInput): TextRange | null {
  const range = placeEdit(text, edit);
  if (range === null || edit.oldText === "" || standsAlone(text, range)) return range;
  return null;
}

function placeEdit(text: string, edit: EditInput): TextRange | null {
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
