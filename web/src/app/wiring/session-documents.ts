// Dictation reads and writes the documents it dictates into through the access
// it is handed; in the page that access is the documents feature's repository.
// Wired here so that neither feature imports the other.
import { registerSessionDocuments } from "@/features/dictation";
import { documentRepository } from "@/features/documents";

registerSessionDocuments(documentRepository);
