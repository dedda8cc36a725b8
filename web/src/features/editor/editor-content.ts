// Reading and writing the editor's document: its plain text, content given as
// Markdown or HTML, text added without rebuilding what is already there, and
// a selection carried across a replacement of the whole content.
import type { Editor, JSONContent } from "@tiptap/core";
import { Fragment, type Node as ProseMirrorNode, type Schema } from "@tiptap/pm/model";
import { TextSelection, type Transaction } from "@tiptap/pm/state";
import { canSplit } from "@tiptap/pm/transform";
import { escapeHtml } from "@/shared/lib";
import { documentPlainText } from "./block-cache";
import { diffWords } from "./diff-words";
import { looksLikeHtml, toEditorSource } from "./sanitize";

/**
 * Where each character of documentPlainText(doc) sits: the position before and
 * after it. The newline between two blocks runs from the end of the first
 * block's content to the start of the next one's.
 */
interface TextPlaces {
  before: number[];
  after: number[];
  /** The start of the first block's content and the end of the last one's. */
  first: number;
  last: number;
}

function plainTextPlaces(doc: ProseMirrorNode): TextPlaces {
  const places: TextPlaces = { before: [], after: [], first: -1, last: -1 };
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    const contentStart = pos + 1;
    if (places.first < 0) places.first = contentStart;
    else {
      places.before.push(places.last);
      places.after.push(contentStart);
    }
    node.forEach((child, offset) => {
      const start = contentStart + offset;
      // A leaf inside the text (a line break) reads as one character.
      const length = child.isText ? child.text!.length : 1;
      for (let i = 0; i < length; i++) {
        places.before.push(start + i);
        places.after.push(start + i + 1);
      }
    });
    places.last = contentStart + node.content.size;
    return false;
  });
  return places;
}

const LIST_ITEMS = new Set(["listItem", "taskItem"]);

/**
 * Splits the block at `pos` as Enter would: a list item gives a new item, the
 * end of a heading a paragraph. The position inside the new block, or -1.
 */
function splitBlockAt(tr: Transaction, pos: number): number {
  const $pos = tr.doc.resolve(pos);
  if (!$pos.parent.isTextblock) return -1;
  const inListItem = $pos.depth >= 2 && LIST_ITEMS.has($pos.node(-1).type.name) && $pos.index(-1) === 0;
  const depth = inListItem ? 2 : 1;
  const paragraph = tr.doc.type.schema.nodes.paragraph;
  const atEnd = $pos.parentOffset === $pos.parent.content.size;
  const typesAfter = !inListItem && atEnd && paragraph && $pos.parent.type !== paragraph ? [{ type: paragraph }] : undefined;
  if (!canSplit(tr.doc, pos, depth, typesAfter)) return -1;
  tr.split(pos, depth, typesAfter);
  return pos + 2 * depth;
}

/** Puts text with newlines at `from` (replacing up to `to`): the first line takes the marks there, each newline splits the block. */
function replaceWithLines(tr: Transaction, from: number, to: number, inserted: string): boolean {
  const [firstLine = "", ...lines] = inserted.split("\n");
  if (firstLine === "") tr.delete(from, to);
  else tr.insertText(firstLine, from, to);
  let pos = from + firstLine.length;
  for (const line of lines) {
    pos = splitBlockAt(tr, pos);
    if (pos < 0) return false;
    if (line !== "") tr.insertText(line, pos);
    pos += line.length;
  }
  return true;
}

/**
 * Changes the text of the transaction's document into `wanted` word by word,
 * inside the blocks and marks already there, so that a kept proposal leaves
 * the formatting around it: a removed newline joins two blocks, an inserted
 * one splits a block. False, with the transaction possibly changed, when the
 * document cannot be brought to that text this way: the caller then rebuilds
 * the body.
 */
export function rewriteTextInPlace(tr: Transaction, wanted: string): boolean {
  const existing = documentPlainText(tr.doc);
  if (existing === wanted) return true;
  const places = plainTextPlaces(tr.doc);
  if (places.before.length !== existing.length || places.first < 0) return false;
  const changes: Array<{ start: number; end: number; inserted: string }> = [];
  let offset = 0;
  for (const operation of diffWords(existing, wanted)) {
    const last = changes.at(-1);
    if (operation.kind === "equal") offset += operation.text.length;
    else if (operation.kind === "removed") {
      changes.push({ start: offset, end: offset + operation.text.length, inserted: "" });
      offset += operation.text.length;
    } else if (last && last.end === offset && last.inserted === "") last.inserted = operation.text;
    else changes.push({ start: offset, end: offset, inserted: operation.text });
  }
  // From the end backwards: the places found before any change stay true for what is left.
  for (const change of changes.reverse()) {
    // The words diff may take a whitespace run along on both sides: only what differs is changed.
    const covered = existing.slice(change.start, change.end);
    const shorter = Math.min(covered.length, change.inserted.length);
    let same = 0;
    while (same < shorter && covered[same] === change.inserted[same]) same++;
    let sameEnd = 0;
    while (sameEnd < shorter - same && covered[covered.length - 1 - sameEnd] === change.inserted[change.inserted.length - 1 - sameEnd])
      sameEnd++;
    let start = change.start + same;
    let end = change.end - sameEnd;
    let inserted = change.inserted.slice(same, change.inserted.length - sameEnd);
    if (end === start && inserted === "") continue;
    // A whole block removed or added with the newline after it is the same
    // text as with the newline before it: that way the block goes or comes
    // by itself, and the next block is not joined into it.
    const boundary = (index: number) => places.after[index]! - places.before[index]! !== 1;
    const atBlockStart = start > 0 && boundary(start - 1);
    if (atBlockStart && inserted === "" && boundary(end - 1)) {
      start--;
      end--;
    } else if (atBlockStart && end === start && inserted.endsWith("\n")) {
      inserted = `\n${inserted.slice(0, -1)}`;
      start--;
      end--;
    }
    let from = end > start ? places.before[start]! : start > 0 ? places.after[start - 1]! : places.first;
    let to = end > start ? places.after[end - 1]! : from;
    // The first blocks removed with their newlines: they go whole, so that the next one keeps its kind.
    if (start === 0 && end > 0 && inserted === "" && boundary(end - 1)) {
      from = places.first - 1;
      to = places.after[end - 1]! - 1;
    }
    if (!replaceWithLines(tr, from, to, inserted)) return false;
  }
  return documentPlainText(tr.doc) === wanted;
}

/**
 * Adds to the transaction's document the marks `source` carries, where the
 * two read the same text: the bold or italics given inside a proposal follow
 * its text into the document as it was. Marks are only added, never taken
 * away; nothing happens when the texts differ.
 */
export function carryMarks(tr: Transaction, source: ProseMirrorNode): void {
  const from = plainTextPlaces(source);
  const to = plainTextPlaces(tr.doc);
  if (from.before.length !== to.before.length || documentPlainText(source) !== documentPlainText(tr.doc)) return;
  const offsetAt = new Map(from.before.map((pos, offset) => [pos, offset]));
  source.descendants((node, pos) => {
    if (!node.isText) return true;
    const first = offsetAt.get(pos);
    if (first === undefined || node.marks.length === 0) return false;
    // A text node holds no newline: its characters are one run of one block here too.
    const last = first + node.text!.length - 1;
    for (const mark of node.marks) tr.addMark(to.before[first]!, to.after[last]!, mark);
    return false;
  });
}

/** Content set or inserted through the editor is read as Markdown, with HTML allowed. */
export function parseEditorContent(editor: Editor, content: string): ProseMirrorNode {
  const source = toEditorSource(content);
  const json: JSONContent = editor.markdown ? editor.markdown.parse(source) : { type: "doc", content: [] };
  return editor.schema.nodeFromJSON(json.content?.length ? json : { type: "doc", content: [{ type: "paragraph" }] });
}

/** How inserted text is read: word for word (a transcript), or as Markdown (an AI answer). */
export type TextReading = "text" | "markdown";

/** Text as it stands: paragraphs at blank lines, single newlines as line breaks, no character read as markup. */
export function verbatimTextDocument(schema: Schema, text: string): ProseMirrorNode {
  const { inline, paragraphs } = appendedTextNodes(schema, text);
  return schema.nodes.doc!.create(null, [schema.nodes.paragraph!.create(null, inline), ...paragraphs]);
}

/** Inserted text as the editor's content, read as the caller says. */
export function insertedTextDocument(editor: Editor, text: string, reading: TextReading): ProseMirrorNode {
  if (reading === "markdown") return parseEditorContent(editor, escapeHtml(text).replace(/\r?\n/g, "<br>"));
  return verbatimTextDocument(editor.schema, text);
}

// Markers that begin a line of Markdown: a heading, a list item, a quote.
const LINE_MARKER = /^[ \t]{0,3}(?:#{1,6}(?=[ \t])|[-*+](?=[ \t])|\d{1,9}[.)](?=[ \t])|>)/;
// Characters that wrap text in Markdown; inside a word (12*8*3, dossier_2) they are the text's own.
const WRAPPING_MARKUP = new Set(["*", "_", "`"]);
const isWordCharacter = (character: string | undefined) => character !== undefined && /[\p{L}\p{N}]/u.test(character);

/** For each character of the text, whether it can be Markdown markup rather than the text's own. */
function markupPositions(text: string): boolean[] {
  const markup = new Array<boolean>(text.length).fill(false);
  let lineStart = 0;
  for (const line of text.split("\n")) {
    const marker = LINE_MARKER.exec(line);
    for (let i = 0; i < (marker?.[0].length ?? 0); i++) markup[lineStart + i] = true;
    lineStart += line.length + 1;
  }
  for (let i = 0; i < text.length; i++) {
    const character = text[i]!;
    if (WRAPPING_MARKUP.has(character) && !(isWordCharacter(text[i - 1]) && isWordCharacter(text[i + 1]))) markup[i] = true;
  }
  return markup;
}

/**
 * Whether reading the text as Markdown keeps every character of it other
 * than markup: the formatted text must be the source, in order, less some of
 * its markup characters and whitespace. A character changed (an entity
 * decoded), a word dropped (an unknown tag, a table the editor cannot show)
 * or a character that is the text's own (12*8*3) taken as markup fails it.
 */
export function markdownKeepsText(source: string, formatted: string): boolean {
  const text = source.replace(/\r\n/g, "\n");
  const markup = markupPositions(text);
  const wanted = formatted.replace(/\s+/g, "");
  let next = 0;
  for (let i = 0; i < text.length; i++) {
    const character = text[i]!;
    if (/\s/.test(character)) continue;
    if (next < wanted.length && wanted[next] === character) {
      next += 1;
      continue;
    }
    if (!markup[i]) return false;
  }
  return next === wanted.length;
}

/** Pasted plain text: formatted when only Markdown markup would be lost, else as it stands. */
export function pastedTextDocument(editor: Editor, text: string): ProseMirrorNode {
  if (!looksLikeHtml(text)) {
    const formatted = parseEditorContent(editor, text);
    if (markdownKeepsText(text, documentPlainText(formatted))) return formatted;
  }
  return verbatimTextDocument(editor.schema, text);
}

/** A single paragraph goes in as its text, so it joins the paragraph it lands in. */
export function insertableContent(doc: ProseMirrorNode): Fragment {
  const only = doc.childCount === 1 ? doc.firstChild : null;
  return only && only.type.name === "paragraph" ? only.content : doc.content;
}

export function isBlankDocument(doc: ProseMirrorNode): boolean {
  return doc.childCount === 1 && doc.firstChild!.isTextblock && doc.firstChild!.content.size === 0;
}

/** Position just inside the end of the last text block, or the end of the document. */
export function lastTextblockEnd(doc: ProseMirrorNode): number {
  let end = -1;
  doc.descendants((node, pos) => {
    if (node.isTextblock) {
      end = pos + 1 + node.content.size;
      return false;
    }
    return true;
  });
  return end < 0 ? doc.content.size : end;
}

/**
 * Text added after what the document already says, as the document's own
 * nodes: its first paragraph continues the last text block, further
 * paragraphs (after blank lines) follow as new paragraphs, single newlines
 * become line breaks.
 */
function appendedTextNodes(schema: Schema, text: string): { inline: Fragment; paragraphs: ProseMirrorNode[] } {
  const toInline = (piece: string) => {
    const nodes: ProseMirrorNode[] = [];
    piece.split("\n").forEach((line, index) => {
      if (index > 0) nodes.push(schema.nodes.hardBreak!.create());
      if (line !== "") nodes.push(schema.text(line));
    });
    return Fragment.from(nodes);
  };
  const [first = "", ...rest] = text.replace(/\r\n/g, "\n").split(/\n{2,}/);
  return {
    inline: toInline(first),
    paragraphs: rest.map((piece) => schema.nodes.paragraph!.create(null, toInline(piece))),
  };
}

/** Appends text at the end of the last text block, keeping every node before it as it is. */
export function appendPlainText(tr: Transaction, text: string): void {
  const { inline, paragraphs } = appendedTextNodes(tr.doc.type.schema, text);
  const end = lastTextblockEnd(tr.doc);
  if (inline.size > 0) tr.insert(end, inline);
  if (paragraphs.length > 0) tr.insert(tr.doc.content.size, paragraphs);
}

/**
 * Where a position of the old document lands in the new one: before the first
 * difference it stays, after the changed region it moves with the region's
 * end, inside the region it goes to the region's new end.
 */
export function mapPositionAcross(oldDoc: ProseMirrorNode, newDoc: ProseMirrorNode): (position: number) => number {
  const start = oldDoc.content.findDiffStart(newDoc.content);
  const size = newDoc.content.size;
  const clamp = (position: number) => Math.max(0, Math.min(position, size));
  if (start === null) return clamp;
  const ends = oldDoc.content.findDiffEnd(newDoc.content) ?? { a: oldDoc.content.size, b: size };
  let oldEnd = ends.a;
  let newEnd = ends.b;
  // When the change repeats what surrounds it, the two scans overlap: move both ends past the start.
  const overlap = start - Math.min(oldEnd, newEnd);
  if (overlap > 0) {
    oldEnd += overlap;
    newEnd += overlap;
  }
  return (position) => {
    if (position <= start) return clamp(position);
    if (position >= oldEnd) return clamp(position + newEnd - oldEnd);
    return clamp(newEnd);
  };
}

export function selectionAcross(oldDoc: ProseMirrorNode, tr: Transaction, anchor: number, head: number): void {
  const map = mapPositionAcross(oldDoc, tr.doc);
  tr.setSelection(TextSelection.between(tr.doc.resolve(map(anchor)), tr.doc.resolve(map(head))));
}

export function hasMark(doc: ProseMirrorNode, names: string[]): boolean {
  let found = false;
  doc.descendants((node) => {
    if (found) return false;
    if (node.isText && node.marks.some((mark) => names.includes(mark.type.name))) found = true;
    return !found;
  });
  return found;
}
