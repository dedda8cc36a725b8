// Anchored edits shown inside the document as deletions and insertions, and
// the two ways out of that markup: keep the proposal or drop it.
//
// The spans are marked in the plain text with private-use characters before
// the text becomes HTML, so that the paragraph cutting of plainTextToHtml
// never splits a span. A document can hold those very characters (pasted from
// another program), so every piece of text is escaped first: a real marker or
// line separator becomes an escape sequence that ends up as a character
// reference, and only the markers placed here turn into tags.
import { locateEdit, plainTextToHtml, type EditInput } from "@/shared/lib";
import { diffWords } from "./diff-words";

const DEL_START = "\uE010";
const DEL_END = "\uE011";
const INS_START = "\uE012";
const INS_END = "\uE013";
const SPAN_LINE_BREAK = "\u2028";
const ESCAPE = "\uE01F";

/** Every character that means something to the marking, with the letter of its escape sequence. */
const RESERVED: Record<string, string> = {
  [DEL_START]: "a",
  [DEL_END]: "b",
  [INS_START]: "c",
  [INS_END]: "d",
  [SPAN_LINE_BREAK]: "e",
  [ESCAPE]: "f",
};
const RESERVED_CHARACTER = /[\uE010-\uE013\u2028\uE01F]/g;
const ESCAPED = new RegExp(`${ESCAPE}([a-f])`, "g");
const REFERENCE_OF: Record<string, string> = Object.fromEntries(
  Object.entries(RESERVED).map(([character, letter]) => [letter, `&#x${character.codePointAt(0)!.toString(16).toUpperCase()};`]),
);

export const DIFF_DEL_OPEN = '<del class="diff-del" data-testid="overlay-diff-removed">';
export const DIFF_INS_OPEN = '<ins class="diff-ins" data-testid="overlay-diff-added">';

const TAGS: Record<string, string> = {
  [DEL_START]: DIFF_DEL_OPEN,
  [DEL_END]: "</del>",
  [INS_START]: DIFF_INS_OPEN,
  [INS_END]: "</ins>",
  [SPAN_LINE_BREAK]: "<br>",
};

const escapeReserved = (text: string) => text.replace(RESERVED_CHARACTER, (character) => ESCAPE + RESERVED[character]);
const markedSpan = (start: string, text: string, end: string) => start + escapeReserved(text).replace(/\r?\n/g, SPAN_LINE_BREAK) + end;

/** One change at an absolute place of the text: the covered range is removed, `inserted` put there. */
interface PlacedChange {
  start: number;
  end: number;
  inserted: string;
}

/**
 * A located edit that removes and inserts, cut into the smallest changes that
 * say the same. Whitespace counts like words: a space the proposal makes a
 * line break is a change, so that the kept text is the proposal's own.
 */
function splitChange(start: number, covered: string, inserted: string): PlacedChange[] {
  const changes: PlacedChange[] = [];
  let position = start;
  let openRemoval: PlacedChange | null = null;
  for (const operation of diffWords(covered, inserted)) {
    if (operation.kind === "equal") {
      position += operation.text.length;
      openRemoval = null;
    } else if (operation.kind === "removed") {
      openRemoval = { start: position, end: position + operation.text.length, inserted: "" };
      changes.push(openRemoval);
      position += operation.text.length;
    } else if (openRemoval && openRemoval.inserted === "") {
      openRemoval.inserted = operation.text;
      openRemoval = null;
    } else {
      changes.push({ start: position, end: position, inserted: operation.text });
    }
  }
  return changes;
}

function placeChanges(text: string, edits: EditInput[]): PlacedChange[] {
  const changes: PlacedChange[] = [];
  for (const edit of edits) {
    if (edit.oldText === "" && edit.newText === "") continue;
    const range = locateEdit(text, edit);
    if (!range) continue;
    const covered = text.slice(range.start, range.end);
    if (covered !== "" && edit.newText !== "") changes.push(...splitChange(range.start, covered, edit.newText));
    else changes.push({ start: range.start, end: range.end, inserted: edit.newText });
  }
  // Array.prototype.sort is stable: edits at one place keep their order.
  changes.sort((a, b) => a.start - b.start);
  const kept: PlacedChange[] = [];
  let keptEnd = 0;
  for (const change of changes) {
    if (change.start < keptEnd) continue;
    kept.push(change);
    keptEnd = change.end;
  }
  return kept;
}

export function renderEditsAsDiffHtml(text: string, edits: EditInput[]): string {
  let marked = "";
  let cursor = 0;
  for (const change of placeChanges(text, edits)) {
    marked += escapeReserved(text.slice(cursor, change.start));
    if (change.end > change.start) marked += markedSpan(DEL_START, text.slice(change.start, change.end), DEL_END);
    if (change.inserted !== "") marked += markedSpan(INS_START, change.inserted, INS_END);
    cursor = change.end;
  }
  marked += escapeReserved(text.slice(cursor));
  return plainTextToHtml(marked)
    .replace(/[\uE010-\uE013\u2028]/g, (character) => TAGS[character]!)
    .replace(ESCAPED, (_sequence, letter: string) => REFERENCE_OF[letter]!);
}

const DEL_ELEMENT = /<del(?=[\s>/])[^>]*>[\s\S]*?<\/del\s*>/gi;
const INS_ELEMENT = /<ins(?=[\s>/])[^>]*>[\s\S]*?<\/ins\s*>/gi;
const DEL_TAG = /<\/?del(?=[\s>/])[^>]*>/gi;
const INS_TAG = /<\/?ins(?=[\s>/])[^>]*>/gi;

/** The proposal kept: deleted spans go, inserted text stays without its tags. */
export function acceptDiffMarkup(html: string): string {
  return html.replace(DEL_ELEMENT, "").replace(INS_TAG, "");
}

/** The proposal dropped: inserted spans go, deleted text stays without its tags. */
export function rejectDiffMarkup(html: string): string {
  return html.replace(INS_ELEMENT, "").replace(DEL_TAG, "");
}
