// Dictation reads and writes the documents it dictates into through the access
// it is handed; in the page that access is the documents feature's repository,
// and a failure is worded as the documents feature words it. Wired here so
// that neither feature imports the other.
import { registerDocumentErrorMessage, registerSessionDocuments } from "@/features/dictation";
import { documentErrorMessage, documentRepository } from "@/features/documents";

registerSessionDocuments(documentRepository);
registerDocumentErrorMessage(documentErrorMessage);
