import { registerDocumentsStorage } from "@/shared/session";
import { pushLocalDocumentsToServer, resetDocumentsApiAvailability } from "./document-repository";
import { documentsStore } from "./documents-store";
import { localDocumentStore } from "./local-document-store";
import { parseDocumentList } from "./model";
import {
  deleteDocumentsDatabase,
  deleteStoredDocuments,
  purgeScopeDocuments,
  putStoredDocuments,
  readStoredDocuments,
} from "./stored-documents";

let registered = false;

/** Plugs the documents into the account moves; once per page. */
export function registerDocumentsFeature(): void {
  if (registered) return;
  registered = true;
  registerDocumentsStorage({
    parseDocumentList,
    readStoredDocuments,
    putStoredDocuments,
    deleteStoredDocuments,
    deleteDocumentsDatabase,
    purgeScopeDocuments,
    local: {
      list: () => localDocumentStore.list(),
      put: (record) => localDocumentStore.put(record),
      resetMemory: () => localDocumentStore.resetMemory(),
    },
    resetApiAvailability: resetDocumentsApiAvailability,
    clearListStore: () => {
      documentsStore.getState().replaceList([]);
      documentsStore.getState().setOpenDocumentId(null);
    },
    pushLocalDocumentsToServer,
  });
}
