import { sanitizeEditorHtml } from "@/features/editor";
import { copyRichText } from "@/features/history";
import { toast } from "@/shared/ui";
import { isDocumentBodyEmpty } from "../text";

export const EMPTY_DOCUMENT_HINT = "Le document est vide";

export const isCopyable = (body: { html: string; text: string }) => !isDocumentBodyEmpty(body.html, body.text);

/** Copies a body as rich and plain text and says how it went. The HTML may come from the backend: it is cleaned first. */
export async function copyDocumentBody({ html, text }: { html: string; text: string }): Promise<boolean> {
  try {
    await copyRichText({ html: sanitizeEditorHtml(html), text });
    toast({ title: "Copié", description: "Document copié dans le presse-papier" });
    return true;
  } catch {
    toast({ title: "Erreur", description: "Copie impossible", variant: "destructive" });
    return false;
  }
}
