// Text functions of document bodies: plain text from HTML and back (shared
// with the editor and dictation), titles, excerpts and emptiness.
import { htmlToPlainText } from "@/shared/lib";

export { htmlToPlainText, escapeHtml, plainTextToHtml } from "@/shared/lib";

export const DEFAULT_DOCUMENT_TITLE = "Sans titre";
export const EMPTY_DOCUMENT_HTML = "<p></p>";

export function isDocumentBodyEmpty(html: string | null | undefined, text?: string | null): boolean {
  const plain = text ?? htmlToPlainText(html);
  return plain.trim() === "";
}

export function documentExcerpt(html: string | null | undefined, max = 180): string {
  const flat = htmlToPlainText(html).replace(/\s+/g, " ").trim();
  if (flat.length <= max) return flat;
  return `${flat.slice(0, max).trimEnd()}…`;
}

export function normalizeDocumentTitle(title: string | null | undefined): string {
  const trimmed = (title ?? "").trim();
  return trimmed === "" ? DEFAULT_DOCUMENT_TITLE : trimmed;
}

export function isDefaultTitle(title: string | null | undefined): boolean {
  return normalizeDocumentTitle(title) === DEFAULT_DOCUMENT_TITLE;
}

/** A body worth a generated title under a title nobody chose. */
export function shouldGenerateTitle(title: string | null | undefined, bodyText: string | null | undefined): boolean {
  return isDefaultTitle(title) && (bodyText ?? "").replace(/\u00a0/g, " ").trim() !== "";
}

export function isDraftDocument(record: { status: string; title: string; htmlContent: string; textContent: string }): boolean {
  return record.status === "draft" || (isDefaultTitle(record.title) && isDocumentBodyEmpty(record.htmlContent, record.textContent));
}
