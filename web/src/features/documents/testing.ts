// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { parseDocumentList } from "./model";
export { readStoredDocuments, putStoredDocuments } from "./stored-documents";
export { localDocumentStore, LOCAL_DELETE_FAILED, LOCAL_SAVE_FAILED } from "./local-document-store";
export { pushLocalDocumentsToServer, resetDocumentsApiAvailability, isDocumentsApiUnavailable } from "./document-repository";
export { DOCUMENT_TEXTS } from "./errors";
export { DocumentPage } from "./pages/document-page";
