// The local library store: one snapshot per storage scope, in the desktop
// key-value store file, or in web storage in a browser or when the plugin
// cannot be loaded. An anonymous scope keeps the stash and the id lists; an
// account scope keeps the cache. A snapshot that cannot be read is copied
// aside before anything may replace it.
import { loadStore, type Store } from "@/shared/shell";
import {
  LOCAL_LIBRARY_KEY,
  currentAnonScope,
  currentStorageScope,
  getScopedItem,
  isDesktopApp,
  isUserScope,
  removeScopedItem,
  setScopedItem,
  type StorageScope,
} from "@/shared/session";
import { cloneSnapshot, emptySnapshot, inspectLibrarySnapshot, type LocalLibrarySnapshot } from "./snapshot";

export const LOCAL_LIBRARY_FILE = "tolvek-local-library.json";
export const LIBRARY_SNAPSHOT_KEY = "snapshot";
export const LIBRARY_UNREADABLE_MESSAGE = "Bibliothèque locale illisible";

export const desktopSnapshotKey = (scope: StorageScope) => `${LIBRARY_SNAPSHOT_KEY}:${scope}`;
/** Where an unreadable snapshot is kept, one copy per discovery. */
export const keptAsideKey = (key: string, at: number) => `unreadable:${at}:${key}`;

/** Where snapshots rest: raw JSON texts by scope. */
export interface SnapshotBackend {
  read(scope: StorageScope): Promise<string | null>;
  write(scope: StorageScope, snapshot: LocalLibrarySnapshot): Promise<void>;
  remove(scope: StorageScope): Promise<void>;
  /** Copies a raw text aside and answers where, or throws when the copy could not be verified. */
  keepAside(scope: StorageScope, raw: string): Promise<string>;
}

export function webStorageBackend(): SnapshotBackend {
  return {
    read: async (scope) => getScopedItem(LOCAL_LIBRARY_KEY, scope),
    write: async (scope, snapshot) => setScopedItem(LOCAL_LIBRARY_KEY, scope, JSON.stringify(snapshot)),
    remove: async (scope) => removeScopedItem(LOCAL_LIBRARY_KEY, scope),
    keepAside: async (scope, raw) => {
      const base = keptAsideKey(LOCAL_LIBRARY_KEY, Date.now());
      setScopedItem(base, scope, raw);
      if (getScopedItem(base, scope) !== raw) throw new Error("copie de la bibliothèque illisible non vérifiée");
      return `${base}:${scope}`;
    },
  };
}

export function storeFileBackend(open: () => Promise<Store>): SnapshotBackend {
  let file: Promise<Store> | null = null;
  const store = () => {
    file ??= open().then((loaded) => {
      if (loaded.recovered) {
        console.warn("[tolvek] fichier de bibliothèque illisible, conservé sous", loaded.recovered.keptAs);
      }
      return loaded;
    });
    return file;
  };
  return {
    read: async (scope) => {
      const value = await (await store()).get<unknown>(desktopSnapshotKey(scope));
      return value === undefined || value === null ? null : JSON.stringify(value);
    },
    write: async (scope, snapshot) => {
      const loaded = await store();
      await loaded.set(desktopSnapshotKey(scope), snapshot);
      await loaded.save();
    },
    remove: async (scope) => {
      const loaded = await store();
      await loaded.delete(desktopSnapshotKey(scope));
      await loaded.save();
    },
    keepAside: async (scope, raw) => {
      const loaded = await store();
      const key = keptAsideKey(desktopSnapshotKey(scope), Date.now());
      const value: unknown = JSON.parse(raw);
      await loaded.set(key, value);
      await loaded.save();
      if (JSON.stringify(await loaded.get(key)) !== raw) throw new Error("copie de la bibliothèque illisible non vérifiée");
      return key;
    },
  };
}

/** The desktop file, loaded once. */
let desktopFile: Promise<Store> | null = null;
export function openLibraryFile(): Promise<Store> {
  desktopFile ??= loadStore(LOCAL_LIBRARY_FILE).catch((error: unknown) => {
    desktopFile = null;
    throw error;
  });
  return desktopFile;
}

/** The desktop file when the store plugin loads, else web storage. */
export function defaultSnapshotBackend(): SnapshotBackend {
  const web = webStorageBackend();
  if (!isDesktopApp()) return web;
  let chosen: Promise<SnapshotBackend> | null = null;
  const pick = () => {
    chosen ??= openLibraryFile().then(
      (store) => storeFileBackend(() => Promise.resolve(store)),
      (error: unknown) => {
        console.warn("[tolvek] magasin de la bibliothèque indisponible, stockage web utilisé", error);
        return web;
      },
    );
    return chosen;
  };
  return {
    read: async (scope) => (await pick()).read(scope),
    write: async (scope, snapshot) => (await pick()).write(scope, snapshot),
    remove: async (scope) => (await pick()).remove(scope),
    keepAside: async (scope, raw) => (await pick()).keepAside(scope, raw),
  };
}

const withoutStash = (snapshot: LocalLibrarySnapshot): LocalLibrarySnapshot => ({
  ...snapshot,
  stash: { templates: [], shortcuts: [] },
  knownUserIds: [],
  declinedForUserIds: [],
});

export class LocalLibraryStore {
  private memory = new Map<StorageScope, LocalLibrarySnapshot>();
  /** Scopes whose unreadable snapshot could not be copied aside: never written. */
  private unwritable = new Set<StorageScope>();
  private chain: Promise<unknown> = Promise.resolve();
  private backendInUse: SnapshotBackend | null;

  constructor(backend: SnapshotBackend | null = null) {
    this.backendInUse = backend;
  }

  private get backend(): SnapshotBackend {
    this.backendInUse ??= defaultSnapshotBackend();
    return this.backendInUse;
  }

  private async readScope(scope: StorageScope): Promise<LocalLibrarySnapshot> {
    const held = this.memory.get(scope);
    if (held) return cloneSnapshot(held);
    let raw: string | null = null;
    try {
      raw = await this.backend.read(scope);
    } catch (error) {
      console.warn("[tolvek] lecture de la bibliothèque locale impossible", error);
    }
    const { snapshot, readable } = inspectLibrarySnapshot(raw);
    if (!readable && raw !== null) {
      try {
        const keptAs = await this.backend.keepAside(scope, raw);
        console.warn("[tolvek] bibliothèque locale illisible, conservée sous", keptAs);
        this.unwritable.delete(scope);
      } catch (error) {
        console.warn("[tolvek] bibliothèque locale illisible et non copiée, elle reste en place", error);
        this.unwritable.add(scope);
        return snapshot;
      }
    }
    this.memory.set(scope, cloneSnapshot(snapshot));
    return snapshot;
  }

  private async writeScope(scope: StorageScope, snapshot: LocalLibrarySnapshot): Promise<void> {
    if (this.unwritable.has(scope)) throw new Error(LIBRARY_UNREADABLE_MESSAGE);
    await this.backend.write(scope, snapshot);
    this.memory.set(scope, cloneSnapshot(snapshot));
  }

  async load(): Promise<LocalLibrarySnapshot> {
    const scope = currentStorageScope();
    if (!scope) return emptySnapshot();
    if (!isUserScope(scope)) return { ...(await this.readScope(scope)), cache: emptySnapshot().cache };
    const account = await this.readScope(scope);
    const anonymous = await this.readScope(currentAnonScope());
    return {
      ...account,
      stash: anonymous.stash,
      knownUserIds: anonymous.knownUserIds,
      declinedForUserIds: anonymous.declinedForUserIds,
    };
  }

  update(change: (snapshot: LocalLibrarySnapshot) => LocalLibrarySnapshot): Promise<LocalLibrarySnapshot> {
    const run = this.chain.then(async () => {
      const scope = currentStorageScope();
      const loaded = await this.load();
      if (!scope) return loaded;
      const next = change(cloneSnapshot(loaded));
      if (isUserScope(scope)) {
        const anonScope = currentAnonScope();
        const anonymous = await this.readScope(anonScope);
        await this.writeScope(scope, withoutStash(next));
        await this.writeScope(anonScope, {
          ...anonymous,
          stash: next.stash,
          knownUserIds: next.knownUserIds,
          declinedForUserIds: next.declinedForUserIds,
        });
      } else {
        const own = await this.readScope(scope);
        await this.writeScope(scope, { ...next, cache: own.cache });
      }
      return cloneSnapshot(next);
    });
    this.chain = run.catch(() => undefined);
    return run;
  }

  replace(snapshot: LocalLibrarySnapshot): Promise<LocalLibrarySnapshot> {
    return this.update(() => cloneSnapshot(snapshot));
  }

  resetMemory(): void {
    this.memory.clear();
    this.unwritable.clear();
  }

  async purgeScope(scope: StorageScope): Promise<void> {
    this.memory.delete(scope);
    this.unwritable.delete(scope);
    try {
      await this.backend.remove(scope);
    } catch {
      // A scope that cannot be removed now is removed at its next quarantine.
    }
  }
}

export const localLibraryStore = new LocalLibraryStore();
