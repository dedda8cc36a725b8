import type { StateStorage } from "zustand/middleware";

/**
 * Web storage that never throws: a full or unavailable storage leaves the
 * value in memory for this session instead of breaking the setter that wrote it.
 */
export const safeLocalStorage: StateStorage = {
  getItem: (name) => {
    try {
      return globalThis.localStorage?.getItem(name) ?? null;
    } catch {
      return null;
    }
  },
  setItem: (name, value) => {
    try {
      globalThis.localStorage?.setItem(name, value);
    } catch {
      // kept in memory only
    }
  },
  removeItem: (name) => {
    try {
      globalThis.localStorage?.removeItem(name);
    } catch {
      // nothing stored to remove
    }
  },
};
