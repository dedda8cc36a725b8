// Where a proposed edit lands in the captured text, by the rules the host
// applies it with: the edit's anchor and old text are searched together
// (exactly, else by a local alignment scored 1 − distance / length), the
// anchor is then cut off, and the text left must be the old text up to white
// space, line ends, quote forms, invisible characters and case. Among
// equally good places the one nearest the caret wins and two at the same
// distance are no place at all; without a caret the first wins. The preview
// must show what will be written, so an edit the host would skip is shown as
// not found and is never sent.
import type { EditInput, TextRange } from "@/features/dictation";

export const ANCHOR_MIN_SCORE = 0.65;

const MATCH = 3;
const MISMATCH = -3;
const GAP = -2;
/** More equally good alignments than this and the caret decides nothing. */
const MAX_CANDIDATES = 32;

const isWhiteSpace = (c: string) => /^[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]$/.test(c);
const ZERO_WIDTH = new Set(["\u200b", "\u200c", "\u200d", "\u2060", "\ufeff"]);
const PLAIN_QUOTES: Record<string, string> = {
  "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u2032": "'", "\u02bc": "'", "`": "'", "\u00b4": "'",
  "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"', "\u2033": '"', "\u00ab": '"', "\u00bb": '"',
};

/** Lower case of the Latin letters, one character for one. */
function foldCase(c: string): string {
  const lower = c.toLowerCase();
  return [...lower].length === 1 ? lower : c;
}

/** The form two texts share when they differ only loosely. */
function looseForm(text: readonly string[]): string {
  let out = "";
  let pendingSpace = false;
  for (const c of text) {
    if (ZERO_WIDTH.has(c)) continue;
    if (isWhiteSpace(c)) {
      pendingSpace = out !== "";
      continue;
    }
    if (pendingSpace) out += " ";
    pendingSpace = false;
    out += foldCase(PLAIN_QUOTES[c] ?? c);
  }
  return out;
}

interface Normalized {
  chars: string[];
  /** For each character, the index of the code point it came from (the CR of a CR LF). */
  source: number[];
}

function normalizeText(chars: readonly string[]): Normalized {
  const out: Normalized = { chars: [], source: [] };
  for (let i = 0; i < chars.length; i += 1) {
    out.source.push(i);
    if (chars[i] === "\r") {
      out.chars.push("\n");
      if (chars[i + 1] === "\n") i += 1;
    } else {
      out.chars.push(chars[i]!);
    }
  }
  return out;
}

function levenshtein(a: readonly string[], b: readonly string[]): number {
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i += 1) {
    const current = [i];
    for (let j = 1; j <= b.length; j += 1) current[j] = Math.min(previous[j]! + 1, current[j - 1]! + 1, previous[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1));
    previous = current;
  }
  return previous[b.length]!;
}

function bestAlignmentEnds(t: readonly string[], p: readonly string[], keepTies: boolean): Array<[number, number]> {
  let previous = new Array<number>(p.length + 1).fill(0);
  let best = 0;
  let ends: Array<[number, number]> = [];
  for (let i = 1; i <= t.length; i += 1) {
    const current = new Array<number>(p.length + 1).fill(0);
    let rowTaken = false;
    for (let j = 1; j <= p.length; j += 1) {
      const diagonal = previous[j - 1]! + (t[i - 1] === p[j - 1] ? MATCH : MISMATCH);
      const value = Math.max(0, diagonal, previous[j]! + GAP, current[j - 1]! + GAP);
      current[j] = value;
      if (value > best) {
        best = value;
        ends = [[i, j]];
        rowTaken = true;
      } else if (keepTies && value === best && best > 0 && !rowTaken && ends.length < MAX_CANDIDATES + 1) {
        ends.push([i, j]);
        rowTaken = true;
      }
    }
    previous = current;
  }
  return ends;
}

function alignmentLength(t: readonly string[], textEnd: number, p: readonly string[], patternEnd: number): number {
  let previous = Array.from({ length: patternEnd + 1 }, (_, j) => GAP * j);
  let best = 0;
  let bestRow = 0;
  for (let r = 1; r <= textEnd; r += 1) {
    const current = [GAP * r];
    const tc = t[textEnd - r];
    let rowBest = -Infinity;
    for (let j = 1; j <= patternEnd; j += 1) {
      const value = Math.max(previous[j - 1]! + (tc === p[patternEnd - j] ? MATCH : MISMATCH), previous[j]! + GAP, current[j - 1]! + GAP);
      current[j] = value;
      rowBest = Math.max(rowBest, value);
      if (value > best) {
        best = value;
        bestRow = r;
      }
    }
    previous = current;
    if (rowBest + MATCH * patternEnd < best) break;
  }
  return bestRow;
}

interface Match {
  start: number;
  end: number;
}

const distanceTo = (caret: number, { start, end }: Match) => (caret < start ? start - caret : caret > end ? caret - end : 0);

function nearest<T extends Match>(ranges: T[], caret: number | undefined): T | null {
  if (ranges.length === 0) return null;
  if (caret === undefined) return ranges[0]!;
  let best = 0;
  let bestDistance = Infinity;
  let tied = false;
  ranges.forEach((range, k) => {
    const d = distanceTo(caret, range);
    if (d < bestDistance) {
      best = k;
      bestDistance = d;
      tied = false;
    } else if (d === bestDistance) {
      tied = true;
    }
  });
  return tied ? null : ranges[best]!;
}

/** The host's search, on code points: a place of `pattern` in `text`, or none. */
function fuzzyFind(text: readonly string[], pattern: readonly string[], minScore: number, caret?: number): Match | null {
  if (text.length === 0 || pattern.length === 0) return null;
  const nt = normalizeText(text);
  const p = normalizeText(pattern).chars;
  const t = nt.chars;
  const n = t.length;
  const m = p.length;
  const sourceStart = (i: number) => nt.source[Math.min(i, n - 1)]!;
  const sourceEnd = (i: number) => (i < n ? nt.source[i]! : text.length);

  if (m <= n) {
    const exact: Match[] = [];
    for (let pos = 0; pos + m <= n; pos += 1) {
      let same = true;
      for (let k = 0; k < m && same; k += 1) same = t[pos + k] === p[k];
      if (!same) continue;
      exact.push({ start: sourceStart(pos), end: sourceEnd(pos + m) });
      if (caret === undefined) break;
    }
    if (exact.length > 0) return nearest(exact, caret);
  }

  const found: Match[] = [];
  for (const [textEnd, patternEnd] of bestAlignmentEnds(t, p, caret !== undefined)) {
    const length = alignmentLength(t, textEnd, p, patternEnd);
    if (length === 0) continue;
    let start = textEnd - length;
    let stop = textEnd;
    if (!isWhiteSpace(p[0]!)) while (start < stop && isWhiteSpace(t[start]!)) start += 1;
    if (!isWhiteSpace(p[m - 1]!)) while (stop > start && isWhiteSpace(t[stop - 1]!)) stop -= 1;
    if (start === stop) continue;
    const span = t.slice(start, stop);
    const score = 1 - levenshtein(span, p) / Math.max(m, span.length);
    if (score < minScore) continue;
    const match = { start: sourceStart(start), end: sourceEnd(stop) };
    if (!found.some((other) => match.start < other.end && other.start < match.end)) found.push(match);
    if (caret === undefined) break;
  }
  if (found.length > MAX_CANDIDATES) return null;
  return nearest(found, caret);
}

const WORD_CHAR = /^[\p{L}\p{N}]$/u;

/**
 * A passage that starts or ends inside a word ("10 mg" within "110 mg") is
 * another passage; the host refuses it too.
 */
function standsAlone(chars: readonly string[], start: number, end: number): boolean {
  const word = (i: number) => i >= 0 && i < chars.length && WORD_CHAR.test(chars[i]!);
  if (word(start) && word(start - 1)) return false;
  return !(word(end - 1) && word(end));
}

/** UTF-16 offset of each code point index, and one past the end. */
function utf16Offsets(chars: readonly string[]): number[] {
  const offsets = [0];
  for (const c of chars) offsets.push(offsets[offsets.length - 1]! + c.length);
  return offsets;
}

function codePointIndex(offsets: readonly number[], utf16: number): number {
  let index = 0;
  while (index + 1 < offsets.length && offsets[index + 1]! <= utf16) index += 1;
  return index;
}

/**
 * The range of `text` (UTF-16 offsets) that `edit` replaces, an empty range
 * for an insertion, or null when the host would not place it.
 */
export function locateDeepTextEdit(text: string, edit: EditInput, caret?: number, minScore = ANCHOR_MIN_SCORE): TextRange | null {
  const chars = Array.from(text);
  const offsets = utf16Offsets(chars);
  const at = caret === undefined ? undefined : codePointIndex(offsets, caret);
  const anchor = Array.from(edit.anchorBefore);
  const oldText = Array.from(edit.oldText);
  const range = (start: number, end: number): TextRange => ({ start: offsets[start]!, end: offsets[end]! });
  if (oldText.length === 0) {
    if (edit.newText === "" || anchor.length === 0) return null;
    const match = fuzzyFind(chars, anchor, minScore, at);
    return match ? range(match.end, match.end) : null;
  }
  const match = fuzzyFind(chars, [...anchor, ...oldText], minScore, at);
  if (!match) return null;
  let start = match.start;
  const end = match.end;
  if (anchor.length > 0) {
    const inWindow = fuzzyFind(chars.slice(start, end), anchor, minScore);
    start = inWindow ? start + inWindow.end : end - Math.min(end - start, oldText.length);
  }
  if (end - start > 3 * oldText.length + 8) return null;
  // The anchor may be misheard; the text replaced may not.
  if (looseForm(chars.slice(start, end)) !== looseForm(oldText)) return null;
  if (!standsAlone(chars, start, end)) return null;
  return range(start, end);
}
