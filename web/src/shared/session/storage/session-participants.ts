import type { StorageScope } from "./storage-scope";

// The stores that keep per-account data (documents, library, history links,
// activity rail…) belong to their own features. They plug into the scope moves
// here, so that a sign-out, an account switch or a start-up moves their data
// without this module knowing their formats.

/** What the moves need of a stored document: its identity and version. */
export interface VersionedRecord {
  id: string;
  /** ISO-8601, compared as text. */
  updatedAt: string;
}

export interface DocumentsStorage<R extends VersionedRecord = VersionedRecord> {
  /** Records of a web-storage snapshot (JSON text); unreadable entries dropped. */
  parseDocumentList(json: string | null): R[];
  readStoredDocuments(dbName: string): Promise<R[]>;
  putStoredDocuments(dbName: string, records: R[]): Promise<void>;
  deleteStoredDocuments(dbName: string, ids: string[]): Promise<void>;
  deleteDocumentsDatabase(dbName: string): Promise<void>;
  /** Removes the scope's snapshot key and deletes its database. */
  purgeScopeDocuments(scope: StorageScope): Promise<void>;
  /** The local documents store, always working in the current storage scope. */
  local: {
    list(): Promise<R[]>;
    put(record: R): Promise<unknown>;
    resetMemory(): void;
  };
  /** Forgets that the documents endpoint was found missing. */
  resetApiAvailability(): void;
  /** Empties the shared list of documents shown on screen. */
  clearListStore(): void;
  pushLocalDocumentsToServer(): Promise<unknown>;
}

export interface LibraryStorage {
  resetMemory(): void;
  purgeScope(scope: StorageScope): Promise<void>;
  /** Desktop only: sets the pre-scope snapshot of the key-value store file aside. */
  quarantineLegacyDesktopSnapshot?(): Promise<void>;
  /** Merges the pre-scope stash (templates, text shortcuts) into the current scope's stash. */
  attachLegacyStash(): Promise<void>;
  /**
   * Merges the stash lists of two snapshot texts by id, the target's first;
   * null when either does not parse.
   */
  mergeSnapshotStashes(target: string, source: string): string | null;
}

export interface SessionParticipant {
  name: string;
  /** Forgets what the participant holds in memory for the account that leaves. */
  clearMemory?(): void;
  /** Runs after an account's data was restored (e.g. flushing pending uploads). */
  afterRestore?(scope: StorageScope): Promise<unknown>;
}

let documents: DocumentsStorage | null = null;
let library: LibraryStorage | null = null;
const participants: SessionParticipant[] = [];

export function registerDocumentsStorage<R extends VersionedRecord>(storage: DocumentsStorage<R>): () => void {
  documents = storage as unknown as DocumentsStorage;
  return () => {
    if (documents === (storage as unknown)) documents = null;
  };
}

export function registerLibraryStorage(storage: LibraryStorage): () => void {
  library = storage;
  return () => {
    if (library === storage) library = null;
  };
}

export function registerSessionParticipant(participant: SessionParticipant): () => void {
  participants.push(participant);
  return () => {
    const index = participants.indexOf(participant);
    if (index >= 0) participants.splice(index, 1);
  };
}

export const registeredDocuments = (): DocumentsStorage | null => documents;
export const registeredLibrary = (): LibraryStorage | null => library;
export const registeredParticipants = (): readonly SessionParticipant[] => participants;
