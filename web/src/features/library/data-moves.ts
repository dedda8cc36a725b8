import { LEGACY_PREFIX, LOCAL_LIBRARY_KEY, isDesktopApp, registerLibraryStorage } from "@/shared/session";
import { LIBRARY_SNAPSHOT_KEY, localLibraryStore, openLibraryFile } from "./local-library-store";
import { mergeSnapshotStashes, mergeStashes, parseLibrarySnapshot, type LibraryLists } from "./snapshot";

const LEGACY_DESKTOP_KEY = `${LEGACY_PREFIX}${LIBRARY_SNAPSHOT_KEY}`;

function readLegacyWebSnapshot(): string | null {
  try {
    return window.localStorage.getItem(`${LEGACY_PREFIX}${LOCAL_LIBRARY_KEY}`);
  } catch {
    return null;
  }
}

/** The stash that versions without scopes left, set aside by the pre-scope migration. */
async function readLegacyStash(): Promise<LibraryLists> {
  const web = readLegacyWebSnapshot();
  if (web !== null) return parseLibrarySnapshot(web).stash;
  if (!isDesktopApp()) return parseLibrarySnapshot(null).stash;
  const value = await (await openLibraryFile()).get<unknown>(LEGACY_DESKTOP_KEY);
  return parseLibrarySnapshot(value === undefined ? null : JSON.stringify(value)).stash;
}

async function quarantineLegacyDesktopSnapshot(): Promise<void> {
  const store = await openLibraryFile();
  const value = await store.get<unknown>(LIBRARY_SNAPSHOT_KEY);
  if (value === undefined) return;
  if (!(await store.has(LEGACY_DESKTOP_KEY))) await store.set(LEGACY_DESKTOP_KEY, value);
  await store.delete(LIBRARY_SNAPSHOT_KEY);
  await store.save();
}

async function attachLegacyStash(): Promise<void> {
  const legacy = await readLegacyStash();
  if (legacy.templates.length === 0 && legacy.shortcuts.length === 0) return;
  await localLibraryStore.update((snapshot) => ({ ...snapshot, stash: mergeStashes(snapshot.stash, legacy) }));
}

let registered = false;

/** Plugs the local library into the scope moves; once per page. */
export function registerLibraryFeature(): void {
  if (registered) return;
  registered = true;
  registerLibraryStorage({
    resetMemory: () => localLibraryStore.resetMemory(),
    purgeScope: (scope) => localLibraryStore.purgeScope(scope),
    quarantineLegacyDesktopSnapshot,
    attachLegacyStash,
    mergeSnapshotStashes,
  });
}
