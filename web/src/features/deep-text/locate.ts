// Where a proposed edit lands in the captured text, by the rules the host
// applies it with: only the anchor is matched approximately; the old text
// must stand in the text as written, up to white space, line ends, quote
// forms, invisible characters and case; among several places the one
// nearest the caret wins, and two at the same distance are not chosen
// between. The preview must show what will be written, so an edit the host
// would skip is shown as not found.
import { normalizeForMatch, type EditInput, type NormalizedText, type TextRange } from "@/features/dictation";

export const ANCHOR_MIN_SCORE = 0.65;

interface Folded extends NormalizedText {
  /** The normalised text with each character lower-cased in place (same length). */
  folded: string;
}

function lowerEach(text: string): string {
  let out = "";
  for (const char of text) {
    const lower = char.toLowerCase();
    out += lower.length === char.length ? lower : char;
  }
  return out;
}

function foldForMatch(text: string): Folded {
  const normalized = normalizeForMatch(text);
  return { ...normalized, folded: lowerEach(normalized.text) };
}

/** Trimmed of the outer spaces the normalisation left, so a quoted passage matches where its neighbours differ. */
const core = (text: string) => text.trim();

function occurrences(haystack: string, needle: string): number[] {
  const found: number[] = [];
  if (needle === "") return found;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) found.push(at);
  return found;
}

/**
 * The smallest edit distance between `anchor` and a stretch of `text` that
 * ends exactly at `end`.
 */
function distanceEndingAt(text: string, end: number, anchor: string): number {
  const m = anchor.length;
  const from = Math.max(0, end - 2 * m - 1);
  const piece = text.slice(from, end);
  // Both read backwards from `end`: row i is the anchor's last i characters.
  let previous = Array.from({ length: piece.length + 1 }, () => 0).map((_, j) => j);
  for (let i = 1; i <= m; i += 1) {
    const current = [i];
    const a = anchor[m - i];
    for (let j = 1; j <= piece.length; j += 1) {
      const b = piece[piece.length - j];
      current[j] = Math.min(previous[j]! + 1, current[j - 1]! + 1, previous[j - 1]! + (a === b ? 0 : 1));
    }
    previous = current;
  }
  return Math.min(...previous);
}

/** Ends of the stretches of `text` that match `anchor` best (Sellers' approximate search). */
function bestAnchorEnds(text: string, anchor: string): { ends: number[]; distance: number } {
  const m = anchor.length;
  let column = Array.from({ length: m + 1 }, (_, i) => i);
  let best = column[m]!;
  let ends: number[] = [0];
  for (let j = 1; j <= text.length; j += 1) {
    const next = [0];
    for (let i = 1; i <= m; i += 1) {
      next[i] = Math.min(column[i]! + 1, next[i - 1]! + 1, column[i - 1]! + (anchor[i - 1] === text[j - 1] ? 0 : 1));
    }
    column = next;
    const distance = column[m]!;
    if (distance < best) {
      best = distance;
      ends = [j];
    } else if (distance === best) {
      // Neighbouring ends of one match are one place, not a tie.
      if (ends[ends.length - 1] === j - 1 && best > 0) ends[ends.length - 1] = j;
      else ends.push(j);
    }
  }
  return { ends, distance: best };
}

const WORD_CHAR = /[\p{L}\p{N}]/u;

/** A passage that starts or ends inside a word ("10 mg" within "110 mg") is another passage. */
function standsAlone(text: string, start: number, end: number): boolean {
  const first = text[start] ?? "";
  const last = text[end - 1] ?? "";
  if (WORD_CHAR.test(first) && WORD_CHAR.test(text[start - 1] ?? "")) return false;
  return !(WORD_CHAR.test(last) && WORD_CHAR.test(text[end] ?? ""));
}

const score = (distance: number, length: number) => (length === 0 ? 1 : 1 - distance / length);

function sourceRange(text: Folded, start: number, end: number): TextRange {
  const from = start < text.starts.length ? text.starts[start]! : (text.ends[text.ends.length - 1] ?? 0);
  if (end <= start) return { start: from, end: from };
  return { start: from, end: text.ends[end - 1]! };
}

function insertionPoint(text: Folded, at: number): TextRange {
  const point = at === 0 ? 0 : text.ends[at - 1]!;
  return { start: point, end: point };
}

function distanceToCaret(range: TextRange, caret: number): number {
  if (caret < range.start) return range.start - caret;
  if (caret > range.end) return caret - range.end;
  return 0;
}

/** The one candidate nearest the caret; without a caret only a single candidate is chosen. */
function nearest(candidates: TextRange[], caret: number | undefined): TextRange | null {
  if (candidates.length === 1) return candidates[0]!;
  if (candidates.length === 0 || caret === undefined) return null;
  const ranked = candidates.map((range) => ({ range, distance: distanceToCaret(range, caret) })).sort((a, b) => a.distance - b.distance);
  return ranked[0]!.distance === ranked[1]!.distance ? null : ranked[0]!.range;
}

/**
 * The range of `text` (UTF-16 offsets) that `edit` replaces, an empty range
 * for an insertion, or null when the host would not find it.
 */
export function locateDeepTextEdit(text: string, edit: EditInput, caret?: number, minScore = ANCHOR_MIN_SCORE): TextRange | null {
  const source = foldForMatch(text);
  const anchor = core(foldForMatch(edit.anchorBefore).folded);
  if (edit.oldText === "") {
    if (edit.newText === "" || anchor === "") return null;
    const { ends, distance } = bestAnchorEnds(source.folded, anchor);
    if (score(distance, anchor.length) < minScore) return null;
    return nearest(ends.map((end) => insertionPoint(source, end)), caret);
  }
  const old = core(foldForMatch(edit.oldText).folded);
  if (old === "") return null;
  const candidates: TextRange[] = [];
  for (const at of occurrences(source.folded, old)) {
    if (!standsAlone(source.folded, at, at + old.length)) continue;
    if (anchor !== "") {
      const before = source.folded.slice(0, at).replace(/ $/, "");
      if (score(distanceEndingAt(before, before.length, anchor), anchor.length) < minScore) continue;
    }
    candidates.push(sourceRange(source, at, at + old.length));
  }
  return nearest(candidates, caret);
}
