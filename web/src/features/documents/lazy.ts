// The documents' pages, loaded with their routes.
export { DocumentsPage, DocumentsLibrary } from "./pages/documents-page";
export { DocumentPage } from "./pages/document-page";
