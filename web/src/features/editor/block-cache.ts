// The document's HTML and plain text, each top-level block read once. The
// editor's nodes never change: an edit makes new nodes only on the path to
// what it changed and keeps every other block as it was, so a keystroke in a
// long document reads one block again instead of the whole document. The
// results are those of the editor's own `getHTML` and of reading every block.
import { DOMSerializer, type Node as ProseMirrorNode } from "@tiptap/pm/model";

const blockHtml = new WeakMap<ProseMirrorNode, string>();
/** Null for a block without any text block in it (a rule): it adds no line. */
const blockText = new WeakMap<ProseMirrorNode, string | null>();

let scratch: HTMLElement | null = null;

function htmlOf(block: ProseMirrorNode): string {
  const known = blockHtml.get(block);
  if (known !== undefined) return known;
  // One element of a document of our own, as the editor's getHTML serialises into.
  scratch ??= document.implementation.createHTMLDocument().createElement("div");
  scratch.replaceChildren(DOMSerializer.fromSchema(block.type.schema).serializeNode(block, { document: scratch.ownerDocument }));
  const html = scratch.innerHTML;
  scratch.replaceChildren();
  blockHtml.set(block, html);
  return html;
}

/** The document as HTML, as the editor's `getHTML` gives it. */
export function documentHtml(doc: ProseMirrorNode): string {
  let html = "";
  doc.forEach((block) => {
    html += htmlOf(block);
  });
  return html;
}

function textBlocksOf(node: ProseMirrorNode): string | null {
  if (node.isTextblock) return node.textBetween(0, node.content.size, "\n", "\n");
  const lines: string[] = [];
  node.descendants((child) => {
    if (!child.isTextblock) return true;
    lines.push(child.textBetween(0, child.content.size, "\n", "\n"));
    return false;
  });
  return lines.length === 0 ? null : lines.join("\n");
}

/** The text of every text block, blocks ending in a newline and line breaks read as newlines. */
export function documentPlainText(doc: ProseMirrorNode): string {
  const parts: string[] = [];
  doc.forEach((block) => {
    let text = blockText.get(block);
    if (text === undefined) {
      text = textBlocksOf(block);
      blockText.set(block, text);
    }
    if (text !== null) parts.push(text);
  });
  return parts.join("\n");
}
