// A version of the open document that arrived from elsewhere while the
// physician's own edits were waiting or on their way. The page's next save
// would overwrite it, so it is kept as a copy named after it, and the
// physician is told where it is.
import { formatHistoryDate } from "@/features/history";
import { toast } from "@/shared/ui";
import { documentRepository } from "../document-repository";
import type { DocumentRecord } from "../model";
import { normalizeDocumentTitle } from "../text";

export const OTHER_VERSION_TITLE = "Une autre version de ce document est arrivée";
export const OTHER_VERSION_LOST =
  "L’autre version n’a pas pu être gardée : elle sera remplacée par votre texte au prochain enregistrement.";

export const otherVersionTitle = (record: Pick<DocumentRecord, "title" | "updatedAt">) =>
  `${normalizeDocumentTitle(record.title)} (autre version du ${formatHistoryDate(record.updatedAt)})`;

/** One copy per version, however often it comes back through the list. */
const kept = new Set<string>();

export async function keepOtherVersion(other: DocumentRecord): Promise<DocumentRecord | null> {
  const key = `${other.id}@${other.updatedAt}`;
  if (kept.has(key)) return null;
  kept.add(key);
  try {
    const copy = await documentRepository.create({
      title: otherVersionTitle(other),
      htmlContent: other.htmlContent,
      textContent: other.textContent,
    });
    toast({
      title: OTHER_VERSION_TITLE,
      description: `Elle est gardée dans le document « ${copy.title} ». Votre texte reste ici et continue d’être enregistré.`,
    });
    return copy;
  } catch {
    kept.delete(key);
    toast({ title: OTHER_VERSION_TITLE, description: OTHER_VERSION_LOST, variant: "destructive" });
    return null;
  }
}
