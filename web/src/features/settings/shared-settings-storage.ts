import type { StateStorage } from "zustand/middleware";
import { safeLocalStorage } from "@/shared/lib";

// Every window (main, overlay, consultation widget) keeps its own copy of the
// settings and they share one web-storage record. A window that wrote its
// whole copy would put back the values another window changed since it read
// the record, so a write carries only the settings this window changed itself,
// over the record as it is now.

interface Persisted {
  state: Record<string, unknown>;
  version?: number;
}

function parse(text: string | null): Persisted | null {
  if (text === null) return null;
  try {
    const value = JSON.parse(text) as unknown;
    if (typeof value !== "object" || value === null) return null;
    const state = (value as { state?: unknown }).state;
    if (typeof state !== "object" || state === null) return null;
    return { state: state as Record<string, unknown>, version: (value as { version?: number }).version };
  } catch {
    return null;
  }
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export function createSharedSettingsStorage(storage: StateStorage = safeLocalStorage): StateStorage {
  /** The settings as this window last read or wrote them. */
  let known: Record<string, unknown> | null = null;
  return {
    getItem: (name) => {
      const text = storage.getItem(name) as string | null;
      known = parse(text)?.state ?? null;
      return text;
    },
    setItem: (name, value) => {
      const next = parse(value);
      const stored = parse(storage.getItem(name) as string | null);
      if (!next || !stored || !known || stored.version !== next.version) {
        storage.setItem(name, value);
      } else {
        const merged = { ...stored.state };
        for (const [key, setting] of Object.entries(next.state)) {
          if (!same(known[key], setting)) merged[key] = setting;
        }
        storage.setItem(name, JSON.stringify({ ...JSON.parse(value), state: merged }));
      }
      known = next?.state ?? null;
    },
    removeItem: (name) => {
      known = null;
      storage.removeItem(name);
    },
  };
}
