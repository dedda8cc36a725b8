// Text functions of document bodies: plain text from HTML and back, titles,
// excerpts and emptiness.

export const DEFAULT_DOCUMENT_TITLE = "Sans titre";
export const EMPTY_DOCUMENT_HTML = "<p></p>";

const LINE_BREAK = /<br\s*\/?\s*>/gi;
const BLOCK_END = /<\/(?:p|h[1-6]|li|div|blockquote)\s*>/gi;
const ANY_TAG = /<[^>]*>/g;

// "&amp;" goes last: decoding it first would turn the text "&amp;lt;" (a
// written "&lt;") into "<".
const ENTITIES: [RegExp, string][] = [
  [/&nbsp;/gi, " "],
  [/&lt;/gi, "<"],
  [/&gt;/gi, ">"],
  [/&quot;/gi, '"'],
  [/&#39;/gi, "'"],
  [/&amp;/gi, "&"],
];

export function htmlToPlainText(html: string | null | undefined): string {
  if (!html) return "";
  let text = html.replace(LINE_BREAK, "\n").replace(BLOCK_END, "\n").replace(ANY_TAG, "");
  for (const [entity, character] of ENTITIES) text = text.replace(entity, character);
  return text
    .replace(/\u00a0/g, " ")
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

export function plainTextToHtml(text: string | null | undefined): string {
  const normalized = (text ?? "").replace(/\r\n/g, "\n").trim();
  if (normalized === "") return EMPTY_DOCUMENT_HTML;
  return normalized
    .split(/\n{2,}/)
    .map((paragraph) => `<p>${escapeHtml(paragraph).replace(/\n/g, "<br>")}</p>`)
    .join("");
}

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
