// Conversions between the plain text of dictation and the HTML of documents
// and templates. HTML that comes from the AI or the backend is sanitized before
// anything renders it; reading the text of an HTML never touches a live
// element, so nothing in it can run or load.
import DOMPurify from "dompurify";
import { plainTextToHtml } from "@/shared/lib";

const TAG_SHAPE = /<\/?[a-z][^>]*>/i;

export function looksLikeHtml(text: string): boolean {
  return TAG_SHAPE.test(text);
}

/** HTML safe to render: scripts, handlers and script URLs are removed. */
export function sanitizeHtml(html: string): string {
  return DOMPurify.sanitize(html);
}

/** HTML for a text that may already be HTML (an AI answer, a template body). */
export function ensureHtml(text: string): string {
  if (text.trim() === "") return "";
  if (looksLikeHtml(text)) return sanitizeHtml(text);
  return plainTextToHtml(text.replace(/\r\n?/g, "\n"));
}

const BLOCK_ELEMENTS = "p, h1, h2, h3, h4, h5, h6, li, blockquote, div, tr";

export function domHtmlToPlainText(html: string): string {
  if (html.trim() === "") return "";
  if (!looksLikeHtml(html)) return html.trim();
  // A parsed document is inert: it runs no script and loads no resource.
  const document = new DOMParser().parseFromString(html, "text/html");
  for (const lineBreak of Array.from(document.querySelectorAll("br"))) {
    lineBreak.replaceWith(document.createTextNode("\n"));
  }
  for (const block of Array.from(document.querySelectorAll(BLOCK_ELEMENTS))) {
    block.appendChild(document.createTextNode("\n"));
  }
  return (document.body?.textContent ?? "")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{2,}/g, "\n")
    .trim();
}
