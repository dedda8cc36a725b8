import DOMPurify from "dompurify";
import type { ClipboardEvent } from "react";

// Copying a document or a record out of the application: rich text where the
// platform takes it, so that the formatting follows into the other program,
// else the plain text.

export const CLIPBOARD_UNAVAILABLE = "Presse-papier indisponible sur cette plateforme";

export async function copyRichText({ html, text }: { html: string; text: string }): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard) throw new Error(CLIPBOARD_UNAVAILABLE);
  try {
    if (typeof ClipboardItem === "undefined" || typeof clipboard.write !== "function") throw new Error("ClipboardItem absent");
    // The receiving program renders this HTML: scripts and handlers from a
    // dictated or pasted body must not travel with it.
    const safeHtml = html.trim() === "" ? "" : DOMPurify.sanitize(html);
    // Only the flavours that hold something: an empty HTML beside the text
    // makes a rich-text program paste nothing.
    const flavours: Record<string, Blob> = {};
    if (safeHtml.trim() !== "") flavours["text/html"] = new Blob([safeHtml], { type: "text/html" });
    flavours["text/plain"] = new Blob([text], { type: "text/plain" });
    await clipboard.write([new ClipboardItem(flavours)]);
  } catch (error) {
    console.warn("[tolvek] copie HTML indisponible, repli sur le texte brut", error);
    await clipboard.writeText(text);
  }
}

/** A copy of selected text carries that text alone, without the page's formatting. */
export function copySelectionAsPlainText(event: ClipboardEvent<HTMLElement>): void {
  const selected = window.getSelection()?.toString() ?? "";
  if (selected === "" || !event.clipboardData) return;
  event.preventDefault();
  event.clipboardData.setData("text/plain", selected);
}
