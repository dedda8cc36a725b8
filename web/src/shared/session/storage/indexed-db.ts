import { DOCUMENTS_DB_PREFIX, isUserScope, type StorageScope } from "./storage-scope";

/** Names of the page's IndexedDB databases; null when the platform cannot list them. */
export async function listDatabaseNames(): Promise<string[] | null> {
  const factory = globalThis.indexedDB;
  if (!factory || typeof factory.databases !== "function") return null;
  try {
    const databases = await factory.databases();
    return databases.flatMap((database) => (database.name ? [database.name] : []));
  } catch {
    return null;
  }
}

/** False without IndexedDB; true when listed, or when the list cannot be had (better try than lose data). */
export async function indexedDbExists(name: string): Promise<boolean> {
  if (!globalThis.indexedDB) return false;
  const names = await listDatabaseNames();
  return names === null || names.includes(name);
}

export async function listDocumentsDbUserScopes(): Promise<StorageScope[]> {
  const names = await listDatabaseNames();
  const prefix = `${DOCUMENTS_DB_PREFIX}:`;
  return (names ?? [])
    .filter((name) => name.startsWith(prefix))
    .map((name) => name.slice(prefix.length))
    .filter(isUserScope);
}
