// Copying a document or a record out of the application: rich text where the
// platform takes it, so that the formatting follows into the other program,
// else the plain text.

export const CLIPBOARD_UNAVAILABLE = "Presse-papier indisponible sur cette plateforme";

export async function copyRichText({ html, text }: { html: string; text: string }): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard) throw new Error(CLIPBOARD_UNAVAILABLE);
  try {
    if (typeof ClipboardItem === "undefined" || typeof clipboard.write !== "function") throw new Error("ClipboardItem absent");
    await clipboard.write([
      new ClipboardItem({
        "text/html": new Blob([html], { type: "text/html" }),
        "text/plain": new Blob([text], { type: "text/plain" }),
      }),
    ]);
  } catch (error) {
    console.warn("[tolvek] copie HTML indisponible, repli sur le texte brut", error);
    await clipboard.writeText(text);
  }
}
