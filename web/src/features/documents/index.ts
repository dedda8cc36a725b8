// Documents: the record in its two forms, the text functions, the local
// store, the repository that chooses between backend and local store, the
// shared list and its hooks, the list and document pages, and the dictation
// rail and dock beside an open document.
import { registerDocumentsFeature } from "./data-moves";

registerDocumentsFeature();

export * from "./rail";

export {
  DOCUMENT_TYPE,
  AUTOSAVE_DELAY_MS,
  fromServerDocument,
  toServerBody,
  toUploadBody,
  readDocumentListAnswer,
  readStoredDocument,
  parseDocumentList,
  newLocalDocumentId,
  type DocumentRecord,
  type DocumentStatus,
  type ServerDocument,
  type DocumentInput,
  type DocumentCreation,
  type DocumentPatch,
  type DocumentFilter,
} from "./model";
export {
  DEFAULT_DOCUMENT_TITLE,
  EMPTY_DOCUMENT_HTML,
  htmlToPlainText,
  plainTextToHtml,
  escapeHtml,
  isDocumentBodyEmpty,
  documentExcerpt,
  normalizeDocumentTitle,
  isDefaultTitle,
  shouldGenerateTitle,
  isDraftDocument,
} from "./text";
export {
  DOCUMENTS_CACHE_KEY,
  documentsDbName,
  readStoredDocuments,
  readRawStoredDocuments,
  putStoredDocuments,
  deleteStoredDocuments,
  deleteDocumentsDatabase,
  purgeScopeDocuments,
} from "./stored-documents";
export {
  localDocumentStore,
  createLocalDocumentStore,
  LOCAL_WRITE_REFUSED,
  LOCAL_DELETE_FAILED,
  LOCAL_SAVE_FAILED,
  DOCUMENT_NOT_FOUND,
  type LocalDocumentStore,
} from "./local-document-store";
export {
  documentRepository,
  pushLocalDocumentsToServer,
  resetDocumentsApiAvailability,
  isDocumentsApiUnavailable,
  type DocumentRepository,
} from "./document-repository";
export { documentsStore, type DocumentsState } from "./documents-store";
export { sendUnsentDocumentTexts, unsentTexts, UNSENT_TEXTS_KEY } from "./unsent-texts";
export { settleOpenDocumentSaves } from "./pages/open-saves";
export { documentErrorMessage, DOCUMENT_TEXTS } from "./errors";
export { useDocuments, useDocumentMutations, useCreateAndOpenDocument, createBlankDocument, type OpenDocumentState } from "./hooks";
export { useOpenDocumentAfterMobileDictation } from "./open-after-mobile-dictation";
export { registerDocumentsFeature } from "./data-moves";
export { DocumentsPage, DocumentsLibrary, type DocumentsLibraryProps } from "./pages/documents-page";
export { DocumentPage, type DocumentRouteState } from "./pages/document-page";
export { usePageLayoutActions, type PageLayoutActions } from "./pages/layout-actions";
export { typewriter, TYPEWRITER_INTERVAL_MS, type Typewriter } from "./pages/typewriter";
export * from "./rail";
