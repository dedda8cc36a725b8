// The key-value store plugin: JSON files of the application's data folder.
// With autoSave (the default) every change is on disk when its promise
// resolves; a change that cannot be saved rejects and is not kept.

import { invoke, shellCommand } from "../core";

const command = (name: string) => shellCommand("store", name);

export interface StoreOptions {
  defaults?: Record<string, unknown>;
  autoSave?: boolean;
}

/** A file that could not be read and was kept aside before a fresh store replaced it. */
export interface RecoveredFile {
  file: string;
  keptAs: string;
  reason: string;
}

export class Store {
  constructor(
    readonly rid: number,
    readonly path: string,
    /** Set when loading found the file unreadable. */
    readonly recovered: RecoveredFile | null = null,
  ) {}

  async get<T>(key: string): Promise<T | undefined> {
    const { exists, value } = await invoke<{ exists: boolean; value: T }>(command("get"), { rid: this.rid, key });
    return exists ? value : undefined;
  }
  async set(key: string, value: unknown): Promise<void> {
    await invoke(command("set"), { rid: this.rid, key, value: value === undefined ? null : value });
  }
  has(key: string): Promise<boolean> {
    return invoke<boolean>(command("has"), { rid: this.rid, key });
  }
  delete(key: string): Promise<boolean> {
    return invoke<boolean>(command("delete"), { rid: this.rid, key });
  }
  async clear(): Promise<void> {
    await invoke(command("clear"), { rid: this.rid });
  }
  async reset(): Promise<void> {
    await invoke(command("reset"), { rid: this.rid });
  }
  keys(): Promise<string[]> {
    return invoke<string[]>(command("keys"), { rid: this.rid });
  }
  values<T = unknown>(): Promise<T[]> {
    return invoke<T[]>(command("values"), { rid: this.rid });
  }
  entries<T = unknown>(): Promise<[string, T][]> {
    return invoke<[string, T][]>(command("entries"), { rid: this.rid });
  }
  length(): Promise<number> {
    return invoke<number>(command("length"), { rid: this.rid });
  }
  /** Reads the file again; unsaved changes are lost. */
  async reload(): Promise<RecoveredFile | null> {
    const { recovered } = await invoke<{ recovered: RecoveredFile | null }>(command("reload"), { rid: this.rid });
    return recovered;
  }
  async save(): Promise<void> {
    await invoke(command("save"), { rid: this.rid });
  }
}

/** Loads (or finds, when already loaded) the store of a file name such as "tolvek-local-library.json". */
export async function load(path: string, options: StoreOptions = {}): Promise<Store> {
  const { rid, recovered } = await invoke<{ rid: number; recovered: RecoveredFile | null }>(command("load"), {
    path,
    options,
  });
  return new Store(rid, path, recovered);
}

/** The store of a file already loaded in this process, or null. */
export async function getStore(path: string): Promise<Store | null> {
  const rid = await invoke<number | null>(command("get_store"), { path });
  return rid === null ? null : new Store(rid, path);
}
