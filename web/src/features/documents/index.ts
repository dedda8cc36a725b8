// Documents: the record in its two forms, the text functions, the local
// store, the repository that chooses between backend and local store, the
// shared list and its hooks, the list and document pages, and the dictation
// rail and dock beside an open document.
import { registerDocumentsFeature } from "./data-moves";

registerDocumentsFeature();

export { readStoredDocument, newLocalDocumentId, type DocumentRecord } from "./model";
export { documentRepository } from "./document-repository";
export { documentsStore } from "./documents-store";
export { documentErrorMessage } from "./errors";
export { useDocuments, useCreateAndOpenDocument, createBlankDocument } from "./hooks";
export { DocumentsLibrary } from "./pages/documents-page";
export { usePageLayoutActions } from "./pages/layout-actions";
export { useElapsedSeconds, ListeningLevel, ListeningClock, Shortcut, ModelChip, ModelSelect } from "./rail";
