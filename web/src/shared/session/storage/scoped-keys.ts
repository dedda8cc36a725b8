import type { VersionedRecord } from "./session-participants";

// The keys that the scope moves know by name, and how two copies of each merge.

export const DOCUMENTS_CACHE_KEY = "tolvek.documents.v1";
export const LOCAL_LIBRARY_KEY = "tolvek.local-library.v1";
export const HISTORY_LINKS_KEY = "tolvek.document-activity-links.v1";
export const HISTORY_LINKS_PENDING_KEY = "tolvek.document-activity-links.pending.v1";
export const HISTORY_LINKS_MIGRATED_KEY = "tolvek.document-activity-links.migrated.v1";
export const AMBIENT_WIDGET_DELIVER_PENDING_KEY = "tolvek:ambient-widget-deliver-pending";
/** The texts of open documents not sent yet, by document id. */
export const DOCUMENTS_UNSENT_KEY = "tolvek.documents.unsent.v1";

export const HISTORY_LINK_KEYS = [HISTORY_LINKS_KEY, HISTORY_LINKS_PENDING_KEY, HISTORY_LINKS_MIGRATED_KEY];

/** Written without a scope by versions before storage scopes. */
export const LEGACY_UNSCOPED_KEYS = [DOCUMENTS_CACHE_KEY, ...HISTORY_LINK_KEYS, AMBIENT_WIDGET_DELIVER_PENDING_KEY, LOCAL_LIBRARY_KEY];

/** Per-account keys set aside and brought back as they are (documents move separately). */
export const QUARANTINED_SCOPED_KEYS = [...HISTORY_LINK_KEYS, AMBIENT_WIDGET_DELIVER_PENDING_KEY, DOCUMENTS_UNSENT_KEY];

export const STORAGE_SCOPE_MIGRATED_KEY = "tolvek.storage-scope.migrated.v1";
export const STASH_ATTACHED_KEY = "tolvek.storage-scope.stash-attached.v1";
export const REMOTE_PAIRING_KEY = "tolvek.remote-pairing.v1";
export const AMBIENT_RECOVER_KEY = "tolvek:ambient-recover";

export const SESSION_KEYS_CLEARED_ON_SWITCH = [AMBIENT_RECOVER_KEY, "tolvek.authReturnTo"];
export const LOCAL_KEYS_CLEARED_ON_SWITCH = [REMOTE_PAIRING_KEY];

export const LEGACY_DOCUMENTS_DB = "legacy:velkaro-tolvek-docs";
export const UNSCOPED_DOCUMENTS_DB = "velkaro-tolvek-docs";

/** One entry per id; a later list's entry replaces an earlier one when equally new or newer. */
export function mergeNewestById<R extends VersionedRecord>(...lists: R[][]): R[] {
  const merged = new Map<string, R>();
  for (const list of lists) {
    for (const record of list) {
      const known = merged.get(record.id);
      if (!known || record.updatedAt >= known.updatedAt) merged.set(record.id, record);
    }
  }
  return [...merged.values()];
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Merges two stored values of `key`; where they cannot be merged the newer side wins. */
export function mergeQuarantineValue(key: string, older: string | null, newer: string | null): string | null {
  if (older === null) return newer;
  if (newer === null) return older;
  const olderValue = parseJson(older);
  const newerValue = parseJson(newer);
  if ((key === HISTORY_LINKS_KEY || key === DOCUMENTS_UNSENT_KEY) && isPlainObject(olderValue) && isPlainObject(newerValue)) {
    return JSON.stringify({ ...olderValue, ...newerValue });
  }
  if (key === HISTORY_LINKS_PENDING_KEY && Array.isArray(olderValue) && Array.isArray(newerValue)) {
    return JSON.stringify([...new Set([...olderValue, ...newerValue])]);
  }
  return newer;
}

/** True when every record of `wanted` is among `found` in the same or a newer version. */
export function holdsEveryRecord(found: VersionedRecord[], wanted: VersionedRecord[]): boolean {
  const versions = new Map<string, string>();
  for (const record of found) {
    const known = versions.get(record.id);
    if (known === undefined || record.updatedAt > known) versions.set(record.id, record.updatedAt);
  }
  return wanted.every((record) => {
    const version = versions.get(record.id);
    return version !== undefined && version >= record.updatedAt;
  });
}
