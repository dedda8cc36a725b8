import { readDatabaseIfPresent } from "./account-moves";
import { indexedDbExists } from "./indexed-db";
import { DOCUMENTS_CACHE_KEY, holdsEveryRecord } from "./scoped-keys";
import { registeredDocuments, registeredLibrary } from "./session-participants";
import { UNASSIGNED_ANON_SCOPE, documentsDbName, isAnonScope, scopedKey, type StorageScope } from "./storage-scope";
import { listKeys, readItem, removeItem, writeItem } from "./web-storage";

// Data written before the page had an anonymous id (scope "anon:unassigned")
// is adopted by the first id that arrives.

const UNASSIGNED_SUFFIX = `:${UNASSIGNED_ANON_SCOPE}`;

function mergeDocumentSnapshots(target: string, source: string): string | null {
  const documents = registeredDocuments();
  if (!documents) return null;
  const kept = documents.parseDocumentList(target);
  const known = new Set(kept.map((record) => record.id));
  const added = documents.parseDocumentList(source).filter((record) => !known.has(record.id));
  return JSON.stringify([...kept, ...added]);
}

export function adoptUnassignedLocalStorage(scope: StorageScope): void {
  for (const key of listKeys() ?? []) {
    if (!key.endsWith(UNASSIGNED_SUFFIX)) continue;
    const base = key.slice(0, -UNASSIGNED_SUFFIX.length);
    const target = scopedKey(base, scope);
    const value = readItem(key);
    if (value === null) continue;
    const existing = readItem(target);

    if (base.includes("local-library")) {
      if (existing === null) {
        writeItem(target, value);
      } else {
        const merged = registeredLibrary()?.mergeSnapshotStashes(existing, value) ?? null;
        if (merged === null) continue; // either side unreadable: both stay as they are
        writeItem(target, merged);
        if (readItem(target) !== merged) continue;
      }
      if (readItem(target) !== null) removeItem(key);
      continue;
    }

    if (existing === null) {
      writeItem(target, value);
    } else if (base === DOCUMENTS_CACHE_KEY) {
      const merged = mergeDocumentSnapshots(existing, value);
      if (merged === null) continue;
      writeItem(target, merged);
      if (readItem(target) !== merged) continue;
    }
    // Any other key already present in the new scope keeps its value.
    if (readItem(target) !== null) removeItem(key);
  }
}

async function adoptUnassignedDocumentsDb(scope: StorageScope): Promise<void> {
  const documents = registeredDocuments();
  if (!documents) return;
  const source = documentsDbName(UNASSIGNED_ANON_SCOPE);
  if (!(await indexedDbExists(source))) return;
  const records = await readDatabaseIfPresent(documents, source);
  const target = documentsDbName(scope);
  if (records.length > 0) {
    await documents.putStoredDocuments(target, records);
    if (!holdsEveryRecord(await documents.readStoredDocuments(target), records)) return;
  }
  await documents.deleteDocumentsDatabase(source);
}

export async function adoptUnassignedAnonymousData(scope: StorageScope): Promise<void> {
  if (!isAnonScope(scope) || scope === UNASSIGNED_ANON_SCOPE) return;
  const resetCaches = () => {
    registeredDocuments()?.local.resetMemory();
    registeredLibrary()?.resetMemory();
  };
  try {
    adoptUnassignedLocalStorage(scope);
  } catch (error) {
    console.warn("[tolvek] adoption anon (localStorage)", error);
  }
  resetCaches();
  try {
    await adoptUnassignedDocumentsDb(scope);
  } catch (error) {
    console.warn("[tolvek] adoption anon (IDB)", error);
  }
  registeredDocuments()?.local.resetMemory();
}
