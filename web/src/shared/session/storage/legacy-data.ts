import { authStore } from "../auth/auth-store";
import { isDesktopApp } from "../device/surface";
import { readDatabaseIfPresent } from "./account-moves";
import { indexedDbExists } from "./indexed-db";
import {
  DOCUMENTS_CACHE_KEY,
  LEGACY_DOCUMENTS_DB,
  LEGACY_UNSCOPED_KEYS,
  STASH_ATTACHED_KEY,
  STORAGE_SCOPE_MIGRATED_KEY,
  UNSCOPED_DOCUMENTS_DB,
  holdsEveryRecord,
} from "./scoped-keys";
import { registeredDocuments, registeredLibrary, type VersionedRecord } from "./session-participants";
import { LEGACY_PREFIX, currentStorageScope, isUserScope } from "./storage-scope";
import { listKeys, readItem, removeItem, writeItem } from "./web-storage";

// Data written by versions without storage scopes belongs to nobody known: it
// is set aside once under "legacy:" and only given to an account that claims it.

const LEGACY_DOCUMENTS_KEY = `${LEGACY_PREFIX}${DOCUMENTS_CACHE_KEY}`;

function quarantineLocalStorageKey(key: string, value: string): void {
  let target = `${LEGACY_PREFIX}${key}`;
  const existing = readItem(target);
  if (existing !== null && existing !== value) target = `${target}#${Date.now()}`;
  if (existing !== value) writeItem(target, value);
  if (readItem(target) !== value) throw new Error(`quarantaine ${key} non vérifiée`);
  removeItem(key);
}

/** Answers false when a step cannot run yet (its store is not part of this build); it runs again next start. */
async function quarantineLegacyDocumentsDb(): Promise<boolean> {
  if (!(await indexedDbExists(UNSCOPED_DOCUMENTS_DB))) return true;
  const documents = registeredDocuments();
  if (!documents) return false;
  const records = await readDatabaseIfPresent(documents, UNSCOPED_DOCUMENTS_DB);
  if (records.length > 0) {
    await documents.putStoredDocuments(LEGACY_DOCUMENTS_DB, records);
    if (!holdsEveryRecord(await documents.readStoredDocuments(LEGACY_DOCUMENTS_DB), records)) {
      throw new Error("quarantaine IDB non vérifiée");
    }
  }
  await documents.deleteDocumentsDatabase(UNSCOPED_DOCUMENTS_DB);
  return true;
}

/** Once per installation; the flag is set only when every step completed. */
export async function quarantineLegacyData(): Promise<void> {
  if (readItem(STORAGE_SCOPE_MIGRATED_KEY) !== null || listKeys() === null) return;
  for (const key of LEGACY_UNSCOPED_KEYS) {
    const value = readItem(key);
    if (value !== null) quarantineLocalStorageKey(key, value);
  }
  if (!(await quarantineLegacyDocumentsDb())) return;
  if (isDesktopApp()) {
    const library = registeredLibrary();
    if (!library?.quarantineLegacyDesktopSnapshot) return;
    await library.quarantineLegacyDesktopSnapshot();
  }
  writeItem(STORAGE_SCOPE_MIGRATED_KEY, new Date().toISOString());
}

/** Gives the pre-scope library stash to the current scope; answers whether that is done. */
export async function attachLegacyStash(): Promise<boolean> {
  if (readItem(STASH_ATTACHED_KEY) !== null) return true;
  if (readItem(STORAGE_SCOPE_MIGRATED_KEY) === null || listKeys() === null) return false;
  if (!currentStorageScope() || !authStore.getState().anonId) return false;
  const library = registeredLibrary();
  if (!library) return false;
  await library.attachLegacyStash();
  writeItem(STASH_ATTACHED_KEY, new Date().toISOString());
  return true;
}

// --- drafts of the pre-scope migration, recovered only on the user's word

export async function readLegacyDrafts(): Promise<VersionedRecord[]> {
  const documents = registeredDocuments();
  if (!documents) return [];
  const byId = new Map<string, VersionedRecord>();
  const add = (records: VersionedRecord[]) => {
    for (const record of records) {
      const known = byId.get(record.id);
      if (!known || record.updatedAt > known.updatedAt) byId.set(record.id, record);
    }
  };
  try {
    add(documents.parseDocumentList(readItem(LEGACY_DOCUMENTS_KEY)));
  } catch {
    // unreadable copy: the database may still hold them
  }
  try {
    add(await readDatabaseIfPresent(documents, LEGACY_DOCUMENTS_DB));
  } catch {
    // idem
  }
  return [...byId.values()];
}

export async function countLegacyDrafts(): Promise<number> {
  return (await readLegacyDrafts()).length;
}

export async function selectLegacyDraftsToRecover(
  ids: string[],
  { userConfirmed }: { userConfirmed: boolean },
): Promise<{ recovered: VersionedRecord[]; remainingInQuarantine: VersionedRecord[] }> {
  const drafts = await readLegacyDrafts();
  if (!isUserScope(currentStorageScope())) return { recovered: [], remainingInQuarantine: drafts };
  const wanted = new Set(ids);
  const recovered = userConfirmed ? drafts : drafts.filter((draft) => wanted.has(draft.id));
  const taken = new Set(recovered.map((draft) => draft.id));
  return { recovered, remainingInQuarantine: drafts.filter((draft) => !taken.has(draft.id)) };
}

/** Puts the drafts into the account's local store, checks them, then removes them from the quarantine. */
export async function adoptLegacyDrafts(drafts: VersionedRecord[]): Promise<number> {
  const scope = currentStorageScope();
  const documents = registeredDocuments();
  if (!isUserScope(scope) || drafts.length === 0 || !documents) return 0;
  const present = await documents.local.list();
  for (const draft of drafts) {
    if (currentStorageScope() !== scope) throw new Error("récupération legacy non vérifiée");
    if (!holdsEveryRecord(present, [draft])) await documents.local.put(draft);
  }
  if (currentStorageScope() !== scope || !holdsEveryRecord(await documents.local.list(), drafts)) {
    throw new Error("récupération legacy non vérifiée");
  }
  const adopted = new Set(drafts.map((draft) => draft.id));
  const remaining = documents.parseDocumentList(readItem(LEGACY_DOCUMENTS_KEY)).filter((record) => !adopted.has(record.id));
  if (remaining.length > 0) writeItem(LEGACY_DOCUMENTS_KEY, JSON.stringify(remaining));
  else removeItem(LEGACY_DOCUMENTS_KEY);
  if (await indexedDbExists(LEGACY_DOCUMENTS_DB)) {
    await documents.deleteStoredDocuments(LEGACY_DOCUMENTS_DB, [...adopted]);
  }
  return adopted.size;
}
