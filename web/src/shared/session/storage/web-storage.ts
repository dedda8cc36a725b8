// Web storage access that never throws: a storage that is missing, full or
// refused behaves as empty and drops writes, as the callers expect.

export type StorageKind = "local" | "session";

function storageOf(kind: StorageKind): Storage | null {
  try {
    return (kind === "local" ? globalThis.localStorage : globalThis.sessionStorage) ?? null;
  } catch {
    return null;
  }
}

export function readItem(key: string, kind: StorageKind = "local"): string | null {
  try {
    return storageOf(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Answers whether the value was stored. */
export function writeItem(key: string, value: string, kind: StorageKind = "local"): boolean {
  try {
    const storage = storageOf(kind);
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeItem(key: string, kind: StorageKind = "local"): void {
  try {
    storageOf(kind)?.removeItem(key);
  } catch {
    // nothing to remove
  }
}

/** Every key of the storage; null when it cannot be listed. */
export function listKeys(kind: StorageKind = "local"): string[] | null {
  try {
    const storage = storageOf(kind);
    if (!storage) return null;
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key !== null) keys.push(key);
    }
    return keys;
  } catch {
    return null;
  }
}
