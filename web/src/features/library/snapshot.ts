// The local library snapshot: what an anonymous user created here (the
// stash), the last lists fetched for an account (the cache) and the accounts
// the stash was offered to.
import type { TemplateRecord, TextShortcut } from "./model";

export const LIBRARY_SNAPSHOT_VERSION = 1;

export interface LibraryLists {
  templates: TemplateRecord[];
  shortcuts: TextShortcut[];
}

export interface LocalLibrarySnapshot {
  version: typeof LIBRARY_SNAPSHOT_VERSION;
  stash: LibraryLists;
  cache: LibraryLists & { userId: string | null };
  knownUserIds: string[];
  declinedForUserIds: string[];
}

export function emptySnapshot(): LocalLibrarySnapshot {
  return {
    version: LIBRARY_SNAPSHOT_VERSION,
    stash: { templates: [], shortcuts: [] },
    cache: { userId: null, templates: [], shortcuts: [] },
    knownUserIds: [],
    declinedForUserIds: [],
  };
}

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const ids = (value: unknown): string[] => withoutDuplicates(list<unknown>(value).filter((id): id is string => typeof id === "string"));

function withoutDuplicates(values: string[]): string[] {
  return [...new Set(values.filter((value) => value !== ""))];
}

/** The list with the id added, without duplicates and empty ids. */
export function withId(values: readonly string[], id: string): string[] {
  return withoutDuplicates([...values, id]);
}

export function withoutId(values: readonly string[], id: string): string[] {
  return values.filter((value) => value !== id);
}

function fromObject(raw: Record<string, unknown>): LocalLibrarySnapshot {
  const stash = (raw.stash ?? {}) as Record<string, unknown>;
  const cache = (raw.cache ?? {}) as Record<string, unknown>;
  return {
    version: LIBRARY_SNAPSHOT_VERSION,
    stash: { templates: list(stash.templates), shortcuts: list(stash.shortcuts) },
    cache: {
      userId: typeof cache.userId === "string" ? cache.userId : null,
      templates: list(cache.templates),
      shortcuts: list(cache.shortcuts),
    },
    knownUserIds: ids(raw.knownUserIds),
    declinedForUserIds: ids(raw.declinedForUserIds),
  };
}

export interface InspectedSnapshot {
  snapshot: LocalLibrarySnapshot;
  /**
   * False when the text holds something other than a snapshot of this version:
   * it then reads as empty, but writing over it would lose what it holds.
   */
  readable: boolean;
}

export function inspectLibrarySnapshot(json: string | null | undefined): InspectedSnapshot {
  if (json === null || json === undefined || json.trim() === "") return { snapshot: emptySnapshot(), readable: true };
  let raw: unknown;
  try {
    raw = JSON.parse(json);
  } catch {
    return { snapshot: emptySnapshot(), readable: false };
  }
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return { snapshot: emptySnapshot(), readable: false };
  if ((raw as Record<string, unknown>).version !== LIBRARY_SNAPSHOT_VERSION) return { snapshot: emptySnapshot(), readable: false };
  return { snapshot: fromObject(raw as Record<string, unknown>), readable: true };
}

export function parseLibrarySnapshot(json: string | null | undefined): LocalLibrarySnapshot {
  return inspectLibrarySnapshot(json).snapshot;
}

export function cloneSnapshot(snapshot: LocalLibrarySnapshot): LocalLibrarySnapshot {
  return structuredClone(snapshot);
}

/** The entries of `target` first, then those of `source` whose id it lacks. */
export function mergeById<T extends { id: string }>(target: readonly T[], source: readonly T[]): T[] {
  const known = new Set(target.map((item) => item.id));
  return [...target, ...source.filter((item) => !known.has(item.id))];
}

export function mergeStashes(target: LibraryLists, source: LibraryLists): LibraryLists {
  return {
    templates: mergeById(target.templates, source.templates),
    shortcuts: mergeById(target.shortcuts, source.shortcuts),
  };
}

/** The target snapshot text with the source's stash merged in; null when either is not a readable snapshot. */
export function mergeSnapshotStashes(target: string, source: string): string | null {
  const into = inspectLibrarySnapshot(target);
  const from = inspectLibrarySnapshot(source);
  if (!into.readable || !from.readable || target.trim() === "" || source.trim() === "") return null;
  return JSON.stringify({ ...into.snapshot, stash: mergeStashes(into.snapshot.stash, from.snapshot.stash) });
}
