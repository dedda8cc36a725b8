import {
  DOCUMENTS_CACHE_KEY,
  currentStorageScope,
  documentsDbName,
  getScopedItem,
  mergeNewestById,
  setScopedItem,
  type StorageScope,
} from "@/shared/session";
import {
  DOCUMENT_TYPE,
  matchesSearch,
  newLocalDocumentId,
  parseDocumentList,
  statusForBody,
  type DocumentFilter,
  type DocumentCreation,
  type DocumentPatch,
  type DocumentRecord,
} from "./model";
import { deleteStoredDocuments, putStoredDocuments, readStoredDocuments } from "./stored-documents";
import { EMPTY_DOCUMENT_HTML, htmlToPlainText, normalizeDocumentTitle } from "./text";

// Documents kept on this computer, in the current storage scope, in two
// copies: IndexedDB and a web-storage snapshot. A write counts as saved when
// either copy took it, so loading reads both and keeps the newest version of
// each document.

export const LOCAL_WRITE_REFUSED = "Identité non confirmée : écriture locale refusée";
export const DOCUMENT_NOT_FOUND = "Document introuvable";
export const LOCAL_SAVE_FAILED = "Enregistrement local impossible : espace de stockage indisponible.";
export const LOCAL_DELETE_FAILED = "Suppression locale impossible : espace de stockage indisponible.";
const HYDRATION_ATTEMPTS = 4;

const nowIso = () => new Date().toISOString();
const copy = (record: DocumentRecord): DocumentRecord => ({ ...record });

export interface LocalDocumentStore {
  hydrate(): Promise<StorageScope | null>;
  list(filter?: DocumentFilter): Promise<DocumentRecord[]>;
  get(id: string): Promise<DocumentRecord | null>;
  create(input: DocumentCreation): Promise<DocumentRecord>;
  put(record: DocumentRecord): Promise<DocumentRecord>;
  update(id: string, patch: DocumentPatch): Promise<DocumentRecord>;
  delete(id: string): Promise<void>;
  /** Deletes the document unless it changed since the given version; answers whether it was deleted. */
  deleteIfUnchanged(id: string, updatedAt: string): Promise<boolean>;
  resetMemory(): void;
}

export function createLocalDocumentStore(): LocalDocumentStore {
  let loadedScope: StorageScope | null = null;
  let records = new Map<string, DocumentRecord>();
  let hydrating: Promise<StorageScope | null> | null = null;
  let writes: Promise<unknown> = Promise.resolve();

  const forget = () => {
    loadedScope = null;
    records = new Map();
  };

  async function readScope(scope: StorageScope): Promise<DocumentRecord[]> {
    const snapshot = parseDocumentList(getScopedItem(DOCUMENTS_CACHE_KEY, scope));
    if (!globalThis.indexedDB) return snapshot;
    try {
      // On equal versions the database's copy is the one kept.
      return mergeNewestById(snapshot, await readStoredDocuments(documentsDbName(scope)));
    } catch (error) {
      console.warn("[tolvek] lecture IndexedDB des documents KO, repli sur la copie locale", error);
      return snapshot;
    }
  }

  async function runHydration(): Promise<StorageScope | null> {
    for (let attempt = 0; attempt < HYDRATION_ATTEMPTS; attempt++) {
      const scope = currentStorageScope();
      if (!scope) {
        forget();
        return null;
      }
      if (scope === loadedScope) return scope;
      forget();
      const read = await readScope(scope);
      // The account changed while reading: those records are not this scope's.
      if (currentStorageScope() !== scope) continue;
      records = new Map(read.map((record) => [record.id, record]));
      loadedScope = scope;
      return scope;
    }
    return null;
  }

  function hydrate(): Promise<StorageScope | null> {
    if (!hydrating) {
      hydrating = runHydration().finally(() => {
        hydrating = null;
      });
    }
    return hydrating;
  }

  /** Local writes run one after the other; each caller gets its own result. */
  function queued<T>(write: () => Promise<T>): Promise<T> {
    const result = writes.then(write);
    writes = result.catch(() => undefined);
    return result;
  }

  /**
   * Answers whether the snapshot now holds what memory holds (web storage may
   * be full or refused). `held` is the scope's own records, taken before the
   * write waited: a hydration of another scope meanwhile replaces `records`.
   */
  function writeSnapshot(scope: StorageScope, held: Map<string, DocumentRecord>): boolean {
    const json = JSON.stringify([...held.values()]);
    setScopedItem(DOCUMENTS_CACHE_KEY, scope, json);
    return getScopedItem(DOCUMENTS_CACHE_KEY, scope) === json;
  }

  const snapshotHolds = (scope: StorageScope, id: string) =>
    parseDocumentList(getScopedItem(DOCUMENTS_CACHE_KEY, scope)).some((record) => record.id === id);

  /** Writes both copies; runs only inside the write queue. */
  async function store(record: DocumentRecord): Promise<DocumentRecord> {
    const scope = await hydrate();
    if (!scope) throw new Error(LOCAL_WRITE_REFUSED);
    const held = records;
    const kept = copy(record);
    const previous = held.get(kept.id);
    held.set(kept.id, kept);
    let storedInDatabase = true;
    await putStoredDocuments(documentsDbName(scope), [kept]).catch((error: unknown) => {
      storedInDatabase = false;
      console.warn("[tolvek] écriture IndexedDB du document KO", error);
    });
    const storedInSnapshot = writeSnapshot(scope, held);
    if (!storedInDatabase && !storedInSnapshot) {
      // Kept nowhere: saying it was saved would lose the physician's text at the next start.
      if (previous) held.set(kept.id, previous);
      else held.delete(kept.id);
      writeSnapshot(scope, held);
      throw new Error(LOCAL_SAVE_FAILED);
    }
    return copy(kept);
  }

  /**
   * Removes one document from both copies; runs only inside the write queue.
   * A copy left behind in either store would bring the document back at the
   * next load, so the delete either reaches both or changes nothing.
   */
  async function remove(id: string): Promise<void> {
    const scope = await hydrate();
    if (!scope) return;
    const held = records;
    const previous = held.get(id);
    if (globalThis.indexedDB) {
      try {
        await deleteStoredDocuments(documentsDbName(scope), [id]);
      } catch (error) {
        console.warn("[tolvek] suppression IndexedDB du document KO", error);
        throw new Error(LOCAL_DELETE_FAILED, { cause: error });
      }
    }
    held.delete(id);
    if (writeSnapshot(scope, held) || !snapshotHolds(scope, id)) return;
    if (previous) {
      held.set(id, previous);
      await putStoredDocuments(documentsDbName(scope), [previous]).catch((error: unknown) =>
        console.warn("[tolvek] remise IndexedDB du document KO", error),
      );
    }
    throw new Error(LOCAL_DELETE_FAILED);
  }

  const put = (record: DocumentRecord) => queued(() => store(record));

  return {
    hydrate,
    async list(filter = {}) {
      if (!(await hydrate())) return [];
      return [...records.values()]
        .filter(
          (record) =>
            (filter.documentType === undefined || record.documentType === filter.documentType) && matchesSearch(record, filter.search),
        )
        .map((record, index) => ({ record, index }))
        .sort((a, b) => (a.record.updatedAt === b.record.updatedAt ? a.index - b.index : a.record.updatedAt < b.record.updatedAt ? 1 : -1))
        .map(({ record }) => copy(record));
    },
    async get(id) {
      if (!(await hydrate())) return null;
      const record = records.get(id);
      return record ? copy(record) : null;
    },
    create(input) {
      const html = input.htmlContent && input.htmlContent.trim() !== "" ? input.htmlContent : EMPTY_DOCUMENT_HTML;
      const text = input.textContent ?? htmlToPlainText(html);
      const now = nowIso();
      return put({
        id: input.id ?? newLocalDocumentId(),
        documentType: DOCUMENT_TYPE,
        title: normalizeDocumentTitle(input.title),
        textContent: text,
        htmlContent: html,
        createdAt: now,
        updatedAt: now,
        status: statusForBody(html, text),
      });
    },
    put,
    update(id, patch) {
      // Read, change and write in one turn of the queue: a concurrent partial
      // update must find this one's result, not the record it started from.
      return queued(async () => {
        const scope = await hydrate();
        const stored = scope ? records.get(id) : undefined;
        if (!stored) throw new Error(DOCUMENT_NOT_FOUND);
        const html = patch.htmlContent ?? stored.htmlContent;
        const text = patch.textContent ?? htmlToPlainText(html);
        return store({
          ...stored,
          htmlContent: html,
          textContent: text,
          title: patch.title !== undefined && patch.title !== null ? normalizeDocumentTitle(patch.title) : stored.title,
          status: patch.status ?? statusForBody(html, text),
          updatedAt: nowIso(),
        });
      });
    },
    delete: (id) => queued(() => remove(id)),
    deleteIfUnchanged(id, updatedAt) {
      return queued(async () => {
        const scope = await hydrate();
        const stored = scope ? records.get(id) : undefined;
        if (stored && stored.updatedAt !== updatedAt) return false;
        await remove(id);
        return true;
      });
    },
    resetMemory() {
      forget();
    },
  };
}

export const localDocumentStore: LocalDocumentStore = createLocalDocumentStore();
