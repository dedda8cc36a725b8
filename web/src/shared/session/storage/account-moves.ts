import { indexedDbExists, listDocumentsDbUserScopes } from "./indexed-db";
import {
  DOCUMENTS_CACHE_KEY,
  LOCAL_KEYS_CLEARED_ON_SWITCH,
  QUARANTINED_SCOPED_KEYS,
  SESSION_KEYS_CLEARED_ON_SWITCH,
  holdsEveryRecord,
  mergeNewestById,
  mergeQuarantineValue,
} from "./scoped-keys";
import {
  registeredDocuments,
  registeredLibrary,
  registeredParticipants,
  type DocumentsStorage,
  type VersionedRecord,
} from "./session-participants";
import { runSessionTask } from "./session-tasks";
import {
  currentStorageScope,
  documentsDbName,
  findUserScopesInLocalStorage,
  getScopedItem,
  isUserScope,
  quarantinedDocumentsDb,
  quarantinedScopedKey,
  readScopeRegistry,
  removeScopedItem,
  setScopedItem,
  unregisterUserScope,
  type StorageScope,
} from "./storage-scope";
import { readItem, removeItem, writeItem } from "./web-storage";

// Setting an account's data aside when it leaves (quarantine) and bringing it
// back when it returns (restore). Every copy is read back before its source
// is removed: a failed check stops the move and leaves the source in place.

export type QuarantineReason = "logout" | "account-switch" | "stale-scope";

function guarded(label: string, action: () => void): void {
  try {
    action();
  } catch (error) {
    console.warn(`[tolvek] ${label}`, error);
  }
}

/** Forgets, in memory, everything of the account that leaves. */
export function clearSessionMemory(): void {
  const documents = registeredDocuments();
  const library = registeredLibrary();
  guarded("réinitialisation documents locaux", () => documents?.local.resetMemory());
  guarded("réinitialisation bibliothèque locale", () => library?.resetMemory());
  guarded("réinitialisation disponibilité documents", () => documents?.resetApiAvailability());
  for (const participant of registeredParticipants()) {
    guarded(`réinitialisation ${participant.name}`, () => participant.clearMemory?.());
  }
  guarded("réinitialisation liste des documents", () => documents?.clearListStore());
  for (const key of SESSION_KEYS_CLEARED_ON_SWITCH) removeItem(key, "session");
}

/** The database's records, or none when it does not exist (reading would create it). */
export async function readDatabaseIfPresent<R extends VersionedRecord>(documents: DocumentsStorage<R>, dbName: string): Promise<R[]> {
  return (await indexedDbExists(dbName)) ? documents.readStoredDocuments(dbName) : [];
}

/** The scope's live documents: its web-storage snapshot merged with its database. */
export async function readScopeDocuments(documents: DocumentsStorage, scope: StorageScope): Promise<VersionedRecord[]> {
  return mergeNewestById(
    documents.parseDocumentList(getScopedItem(DOCUMENTS_CACHE_KEY, scope)),
    await readDatabaseIfPresent(documents, documentsDbName(scope)),
  );
}

/** The documents already set aside for the scope, both copies merged. */
async function readQuarantinedDocuments(documents: DocumentsStorage, scope: StorageScope): Promise<VersionedRecord[]> {
  return mergeNewestById(
    documents.parseDocumentList(readItem(quarantinedScopedKey(DOCUMENTS_CACHE_KEY, scope))),
    await readDatabaseIfPresent(documents, quarantinedDocumentsDb(scope)),
  );
}

/** Copies the account's data to its quarantine and checks it; answers the number of documents. */
export async function quarantineAccountData(scope: StorageScope): Promise<number> {
  const documents = registeredDocuments();
  let count = 0;
  if (documents) {
    const live = await readScopeDocuments(documents, scope);
    if (live.length > 0) {
      const merged = mergeNewestById(await readQuarantinedDocuments(documents, scope), live);
      writeItem(quarantinedScopedKey(DOCUMENTS_CACHE_KEY, scope), JSON.stringify(merged));
      await documents.putStoredDocuments(quarantinedDocumentsDb(scope), merged);
      if (!holdsEveryRecord(await readQuarantinedDocuments(documents, scope), live)) {
        throw new Error("quarantaine du compte non vérifiée");
      }
    }
    count = live.length;
  }
  for (const key of QUARANTINED_SCOPED_KEYS) {
    const live = getScopedItem(key, scope);
    if (live === null) continue;
    const target = quarantinedScopedKey(key, scope);
    const merged = mergeQuarantineValue(key, readItem(target), live)!;
    writeItem(target, merged);
    if (readItem(target) !== merged) throw new Error(`quarantaine ${key} non vérifiée`);
  }
  return count;
}

export async function quarantineScope(
  _reason: QuarantineReason,
  scope: StorageScope,
  options: { memoryAlreadyCleared?: boolean } = {},
): Promise<void> {
  if (!options.memoryAlreadyCleared) clearSessionMemory();
  if (isUserScope(scope)) {
    try {
      await quarantineAccountData(scope);
    } catch (error) {
      console.warn("[tolvek] quarantaine du compte impossible, données conservées", error);
      return;
    }
  }
  for (const key of LOCAL_KEYS_CLEARED_ON_SWITCH) removeItem(key);
  for (const key of QUARANTINED_SCOPED_KEYS) removeScopedItem(key, scope);
  await Promise.allSettled([registeredDocuments()?.purgeScopeDocuments(scope), registeredLibrary()?.purgeScope(scope)]);
  unregisterUserScope(scope);
}

/** Brings the account's quarantined data back into its live scope. */
export async function restoreAccountData(scope: StorageScope): Promise<void> {
  if (scope !== currentStorageScope()) return;
  const documents = registeredDocuments();
  if (documents) {
    const quarantined = await readQuarantinedDocuments(documents, scope);
    if (quarantined.length > 0) {
      const present = await documents.local.list();
      for (const record of quarantined) {
        // The local store writes into whatever scope is current: never into another account's.
        if (currentStorageScope() !== scope) return;
        if (!holdsEveryRecord(present, [record])) await documents.local.put(record);
      }
      const after = await documents.local.list();
      if (currentStorageScope() !== scope) return;
      if (!holdsEveryRecord(after, quarantined)) throw new Error("restauration du compte non vérifiée");
    }
  }
  for (const key of QUARANTINED_SCOPED_KEYS) {
    const source = quarantinedScopedKey(key, scope);
    const quarantined = readItem(source);
    if (quarantined === null) continue;
    const merged = mergeQuarantineValue(key, quarantined, getScopedItem(key, scope))!;
    setScopedItem(key, scope, merged);
    if (getScopedItem(key, scope) !== merged) throw new Error(`restauration ${key} non vérifiée`);
    removeItem(source);
  }
  if (documents) {
    removeItem(quarantinedScopedKey(DOCUMENTS_CACHE_KEY, scope));
    await documents.deleteDocumentsDatabase(quarantinedDocumentsDb(scope));
  }
}

/** Queues the restore of an account scope, then the uploads that follow it. */
export function restoreScope(scope: StorageScope | null): Promise<void> {
  if (!isUserScope(scope)) return Promise.resolve();
  return runSessionTask(async () => {
    try {
      await restoreAccountData(scope);
      await registeredDocuments()?.pushLocalDocumentsToServer();
      for (const participant of registeredParticipants()) await participant.afterRestore?.(scope);
    } catch (error) {
      console.warn("[tolvek] restauration du compte", error);
    }
  });
}

/** Sets aside the data of every account other than the current one (one that did not sign out properly). */
export async function purgeStaleScopes(current: StorageScope | null): Promise<void> {
  const scopes = new Set([...readScopeRegistry(), ...findUserScopesInLocalStorage(), ...(await listDocumentsDbUserScopes())]);
  scopes.delete(current as string);
  for (const scope of scopes) {
    // Nothing of a stale account is in this page's memory: clearing it would
    // only throw away the current session's recovery keys.
    await runSessionTask(() => quarantineScope("stale-scope", scope, { memoryAlreadyCleared: true })).catch((error: unknown) =>
      console.warn("[tolvek] quarantaine d’un ancien compte", error),
    );
  }
}
