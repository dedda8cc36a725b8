import { sanitizeEditorHtml } from "@/features/editor";

const TAG_SHAPE = /<\/?[a-z][^>]*>/i;

const escapeHtml = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

/** An outline as clean HTML: stored HTML is sanitized, an outline kept as plain text becomes paragraphs. */
export function outlineHtml(content: string): string {
  if (content.trim() === "") return "";
  if (TAG_SHAPE.test(content)) return sanitizeEditorHtml(content);
  return content
    .replace(/\r\n?/g, "\n")
    .split(/\n{2,}/)
    .map((block) => `<p>${escapeHtml(block).replace(/\n/g, "<br>")}</p>`)
    .join("");
}

/** The readable text of an outline, one line per block. */
export function outlinePlainText(content: string): string {
  const html = outlineHtml(content)
    .replace(/<\/(p|h[1-6]|li|blockquote)>/gi, "$&\n")
    .replace(/<br\s*\/?>/gi, "\n");
  const doc = new DOMParser().parseFromString(html, "text/html");
  return (doc.body.textContent ?? "").replace(/\n{3,}/g, "\n\n").trim();
}
