// Single history records, kept 60 s so that the screens that show one record
// do not each fetch it; every write to a record invalidates it by id.

export const HISTORY_ENTRY_CACHE_MS = 60_000;

interface CacheSlot<T> {
  promise: Promise<T>;
  settledAt: number | null;
}

const slots = new Map<string, CacheSlot<unknown>>();
const watchers = new Map<string, Set<() => void>>();

export function cachedHistoryEntry<T>(id: string, load: () => Promise<T>): Promise<T> {
  const known = slots.get(id) as CacheSlot<T> | undefined;
  if (known && (known.settledAt === null || Date.now() - known.settledAt < HISTORY_ENTRY_CACHE_MS)) return known.promise;
  const slot: CacheSlot<T> = { promise: load(), settledAt: null };
  slots.set(id, slot);
  slot.promise.then(
    () => {
      slot.settledAt = Date.now();
    },
    () => {
      if (slots.get(id) === slot) slots.delete(id);
    },
  );
  return slot.promise;
}

export function invalidateHistoryEntry(id: string): void {
  slots.delete(id);
  for (const watcher of [...(watchers.get(id) ?? [])]) {
    try {
      watcher();
    } catch (error) {
      console.warn("[tolvek] observateur d’enregistrement KO", error);
    }
  }
}

export function clearHistoryEntryCache(): void {
  slots.clear();
}

/** Calls `watcher` whenever the record is invalidated; answers the unwatch. */
export function watchHistoryEntry(id: string, watcher: () => void): () => void {
  let forId = watchers.get(id);
  if (!forId) {
    forId = new Set();
    watchers.set(id, forId);
  }
  forId.add(watcher);
  return () => {
    forId.delete(watcher);
    if (forId.size === 0) watchers.delete(id);
  };
}
