// Plain text of an HTML body and back. Reading never touches a live element:
// the tags are cut out as text, so nothing in the HTML can run or load.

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

/** The body stored for a plain text: paragraphs at blank lines, line breaks inside them. */
export function plainTextToHtml(text: string | null | undefined): string {
  const normalized = (text ?? "").replace(/\r\n/g, "\n").trim();
  if (normalized === "") return "<p></p>";
  return normalized
    .split(/\n{2,}/)
    .map((paragraph) => `<p>${escapeHtml(paragraph).replace(/\n/g, "<br>")}</p>`)
    .join("");
}
