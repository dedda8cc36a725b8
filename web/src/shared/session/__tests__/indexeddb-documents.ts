import type { DocumentsStorage, StorageScope, VersionedRecord } from "../index";

// A documents storage for the scope-move tests, over (fake) IndexedDB and the
// scoped web-storage snapshot, laid out as the documents feature lays them out.

export interface TestDocument extends VersionedRecord {
  title: string;
}

function request<T>(make: () => IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    const req = make();
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function openDb(name: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(name, 1);
    req.onupgradeneeded = () => req.result.createObjectStore("documents", { keyPath: "id" });
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

async function withStore<T>(name: string, mode: IDBTransactionMode, work: (store: IDBObjectStore) => Promise<T>): Promise<T> {
  const db = await openDb(name);
  try {
    const tx = db.transaction("documents", mode);
    const done = new Promise<void>((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
    });
    const result = await work(tx.objectStore("documents"));
    await done;
    return result;
  } finally {
    db.close();
  }
}

export const readDb = (name: string) => withStore(name, "readonly", (store) => request(() => store.getAll() as IDBRequest<TestDocument[]>));

export const putDb = (name: string, records: TestDocument[]) =>
  withStore(name, "readwrite", async (store) => {
    for (const record of records) store.put(record);
  });

export function deleteDb(name: string): Promise<void> {
  return new Promise((resolve) => {
    const req = indexedDB.deleteDatabase(name);
    req.onsuccess = req.onerror = req.onblocked = () => resolve();
  });
}

export async function deleteAllDatabases(): Promise<void> {
  for (const { name } of await indexedDB.databases()) if (name) await deleteDb(name);
}

export function parseTestDocuments(json: string | null): TestDocument[] {
  try {
    const parsed: unknown = JSON.parse(json ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((entry): entry is TestDocument => typeof entry?.id === "string" && entry.id !== "") : [];
  } catch {
    return [];
  }
}

interface ScopeAccess {
  currentStorageScope(): StorageScope | null;
  getScopedItem(base: string, scope: StorageScope | null): string | null;
  setScopedItem(base: string, scope: StorageScope | null, value: string): void;
  removeScopedItem(base: string, scope: StorageScope | null): void;
}

export interface TestDocumentsStorage extends DocumentsStorage<TestDocument> {
  events: string[];
  /** Makes the next put of the local store lose its record (a failing write). */
  loseNextPut(): void;
}

export function createTestDocumentsStorage(scopes: ScopeAccess): TestDocumentsStorage {
  const events: string[] = [];
  let losePut = false;
  const dbOf = (scope: StorageScope) => `velkaro-tolvek-docs:${scope}`;
  return {
    events,
    loseNextPut: () => {
      losePut = true;
    },
    parseDocumentList: parseTestDocuments,
    readStoredDocuments: readDb,
    putStoredDocuments: putDb,
    deleteStoredDocuments: (name, ids) =>
      withStore(name, "readwrite", async (store) => {
        for (const id of ids) store.delete(id);
      }),
    deleteDocumentsDatabase: deleteDb,
    async purgeScopeDocuments(scope) {
      events.push(`purge ${scope}`);
      scopes.removeScopedItem("tolvek.documents.v1", scope);
      await deleteDb(dbOf(scope));
    },
    local: {
      async list() {
        const scope = scopes.currentStorageScope();
        return scope ? readDb(dbOf(scope)) : [];
      },
      async put(record) {
        const scope = scopes.currentStorageScope();
        if (!scope) throw new Error("Identité non confirmée : écriture locale refusée");
        if (losePut) {
          losePut = false;
          return;
        }
        await putDb(dbOf(scope), [record]);
        scopes.setScopedItem("tolvek.documents.v1", scope, JSON.stringify(await readDb(dbOf(scope))));
      },
      resetMemory: () => events.push("reset documents memory"),
    },
    resetApiAvailability: () => events.push("reset documents availability"),
    clearListStore: () => events.push("clear documents list"),
    pushLocalDocumentsToServer: async () => {
      events.push("push local documents");
    },
  };
}

/** Writes drafts into a scope as the documents feature would: database and snapshot. */
export async function seedScopeDocuments(scope: StorageScope, records: TestDocument[]): Promise<void> {
  await putDb(`velkaro-tolvek-docs:${scope}`, records);
  localStorage.setItem(`tolvek.documents.v1:${scope}`, JSON.stringify(records));
}
