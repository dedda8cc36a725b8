import { DOCUMENTS_CACHE_KEY, documentsDbName, removeScopedItem, type StorageScope } from "@/shared/session";
import { readStoredDocument, type DocumentRecord } from "./model";

// The IndexedDB side of local documents: one database per storage scope, one
// object store "documents" keyed by id. Each function opens the database, runs
// one transaction and closes it again, so that a scope move can delete a
// database without waiting for an open connection.

const STORE = "documents";

export { documentsDbName, DOCUMENTS_CACHE_KEY };

function openDatabase(name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const factory = globalThis.indexedDB;
    if (!factory) {
      reject(new Error("IndexedDB indisponible"));
      return;
    }
    const request = factory.open(name, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE, { keyPath: "id" });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error("IndexedDB bloquée"));
  });
}

async function inTransaction<T>(
  name: string,
  mode: IDBTransactionMode,
  work: (store: IDBObjectStore) => IDBRequest<T> | void,
): Promise<T | undefined> {
  const database = await openDatabase(name);
  try {
    return await new Promise<T | undefined>((resolve, reject) => {
      const transaction = database.transaction(STORE, mode);
      const request = work(transaction.objectStore(STORE));
      transaction.oncomplete = () => resolve(request ? request.result : undefined);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error ?? new Error("transaction annulée"));
    });
  } finally {
    database.close();
  }
}

export async function readRawStoredDocuments(dbName: string): Promise<unknown[]> {
  return (await inTransaction<unknown[]>(dbName, "readonly", (store) => store.getAll())) ?? [];
}

export async function readStoredDocuments(dbName: string): Promise<DocumentRecord[]> {
  return (await readRawStoredDocuments(dbName)).flatMap((row) => {
    const record = readStoredDocument(row);
    return record ? [record] : [];
  });
}

export async function putStoredDocuments(dbName: string, records: DocumentRecord[]): Promise<void> {
  await inTransaction(dbName, "readwrite", (store) => {
    for (const record of records) store.put(record);
  });
}

export async function deleteStoredDocuments(dbName: string, ids: string[]): Promise<void> {
  await inTransaction(dbName, "readwrite", (store) => {
    for (const id of ids) store.delete(id);
  });
}

/** Resolves in every case: success, error, blocked, or no IndexedDB at all. */
export function deleteDocumentsDatabase(dbName: string): Promise<void> {
  const factory = globalThis.indexedDB;
  if (!factory) return Promise.resolve();
  return new Promise((resolve) => {
    try {
      const request = factory.deleteDatabase(dbName);
      request.onsuccess = request.onerror = request.onblocked = () => resolve();
    } catch {
      resolve();
    }
  });
}

export async function purgeScopeDocuments(scope: StorageScope): Promise<void> {
  removeScopedItem(DOCUMENTS_CACHE_KEY, scope);
  await deleteDocumentsDatabase(documentsDbName(scope));
}
