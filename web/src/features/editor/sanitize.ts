// HTML that comes from outside (the backend, the AI, another program through
// the clipboard) keeps only the elements and attributes the editor knows what
// to do with; scripts, handlers, frames, images and script URLs never reach
// the editor or the clipboard.
import DOMPurify from "dompurify";

/** The editor's nodes and marks, and the neutral containers that pasted pages wrap them in. */
export const EDITOR_ALLOWED_TAGS = [
  "p",
  "br",
  "h1",
  "h2",
  "h3",
  "blockquote",
  "pre",
  "code",
  "ul",
  "ol",
  "li",
  "hr",
  "strong",
  "b",
  "em",
  "i",
  "u",
  "a",
  "mark",
  "span",
  "del",
  "ins",
  "div",
];

/** Links, lists, alignment and text style, and the classes of the editor's own marks. */
export const EDITOR_ALLOWED_ATTRIBUTES = ["href", "target", "rel", "class", "style", "start"];

const TAG_SHAPE = /<\/?[a-z][^>]*>/i;

export function looksLikeHtml(text: string): boolean {
  return TAG_SHAPE.test(text);
}

export function sanitizeEditorHtml(html: string): string {
  return DOMPurify.sanitize(html, {
    ALLOWED_TAGS: EDITOR_ALLOWED_TAGS,
    ALLOWED_ATTR: EDITOR_ALLOWED_ATTRIBUTES,
  });
}

/**
 * Content for the editor's Markdown reader: text that holds HTML is sanitized
 * first; plain Markdown holds no element to remove and is left as written.
 */
export function toEditorSource(content: string): string {
  return looksLikeHtml(content) ? sanitizeEditorHtml(content) : content;
}
