// The document the main window makes for a hand-off of the widget. Its id is
// chosen here and kept in this window's session storage before the backend
// is asked, so a page reloaded while the creation was on its way asks again
// for that same id: the backend answers that it exists (409) and that
// document is taken, rather than a second blank one made beside it. A
// backend that gives its own id instead still works; only the reload during
// its answer is then not recognised.
import { createBlankDocument, documentRepository, newLocalDocumentId, type DocumentRecord } from "@/features/documents";
import { isApiError } from "@/shared/session";

/** Session storage of the main window: the document being made for a hand-off. */
export const HANDOFF_DOCUMENT_KEY = "tolvek:ambient-widget-handoff-document";

export interface HandOffDocument {
  deliveryId: string;
  /** The id asked for, then the one the backend answered. */
  documentId: string;
  /** The backend answered with the document. */
  created: boolean;
}

export interface HandOffDocumentAccess {
  create(id: string): Promise<DocumentRecord>;
  get(id: string): Promise<DocumentRecord>;
}

const documents: HandOffDocumentAccess = {
  create: (id) => createBlankDocument({ id }),
  get: (id) => documentRepository.get(id),
};

function readEntry(): HandOffDocument | null {
  try {
    const value = JSON.parse(sessionStorage.getItem(HANDOFF_DOCUMENT_KEY) ?? "null") as Partial<HandOffDocument> | null;
    if (!value || typeof value.deliveryId !== "string" || typeof value.documentId !== "string" || value.documentId === "") return null;
    return { deliveryId: value.deliveryId, documentId: value.documentId, created: value.created === true };
  } catch {
    return null;
  }
}

function writeEntry(entry: HandOffDocument): void {
  try {
    sessionStorage.setItem(HANDOFF_DOCUMENT_KEY, JSON.stringify(entry));
  } catch {
    // unrecorded: a reload during the creation may leave a blank document
  }
}

/** The document made (or being made) for this hand-off in this window's session, reloads included. */
export function handOffDocumentFor(deliveryId: string): HandOffDocument | null {
  const entry = readEntry();
  return entry?.deliveryId === deliveryId ? entry : null;
}

/** Once the observation is saved in it: nothing is being made any more. */
export function forgetHandOffDocument(deliveryId: string): void {
  if (!handOffDocumentFor(deliveryId)) return;
  try {
    sessionStorage.removeItem(HANDOFF_DOCUMENT_KEY);
  } catch {
    // the next hand-off replaces it
  }
}

const hasStatus = (error: unknown, status: number) => isApiError(error) && error.status === status;

/**
 * The document for a hand-off, made once: the one already made for it in
 * this session when it still exists, else a new blank one under the id
 * recorded before asking.
 */
export async function openHandOffDocument(deliveryId: string, access: HandOffDocumentAccess = documents): Promise<DocumentRecord> {
  let entry = handOffDocumentFor(deliveryId);
  if (entry?.created) {
    try {
      return await access.get(entry.documentId);
    } catch (error) {
      // Deleted since: the observation still needs a document.
      if (!hasStatus(error, 404)) throw error;
      entry = null;
    }
  }
  entry ??= { deliveryId, documentId: newLocalDocumentId(), created: false };
  writeEntry(entry);
  let record: DocumentRecord;
  try {
    record = await access.create(entry.documentId);
  } catch (error) {
    // The first asking reached the backend before this page reloaded.
    if (!hasStatus(error, 409)) throw error;
    record = await access.get(entry.documentId);
  }
  writeEntry({ deliveryId, documentId: record.id, created: true });
  return record;
}
