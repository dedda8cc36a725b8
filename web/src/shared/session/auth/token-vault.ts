import { invoke } from "@/shared/shell";
import { isDesktopApp } from "../device/surface";
import { createSerialQueue } from "../storage/serial-queue";

// Where the two tokens rest between runs. In the desktop application the
// native side keeps them in the operating system's protected store; in a
// browser they live in this page's memory only. Never in web storage.

export interface StoredTokens {
  accessToken: string;
  refreshToken: string;
}

export interface TokenVaultBackend {
  load(): Promise<StoredTokens | null>;
  store(tokens: StoredTokens): Promise<void>;
  clear(): Promise<void>;
}

interface NativeTokenRecord {
  access_token?: unknown;
  refresh_token?: unknown;
}

export const nativeTokenVault: TokenVaultBackend = {
  async load() {
    const record: NativeTokenRecord | null = await invoke("auth_tokens_load");
    if (!record || typeof record.access_token !== "string" || typeof record.refresh_token !== "string") {
      return null;
    }
    return { accessToken: record.access_token, refreshToken: record.refresh_token };
  },
  async store({ accessToken, refreshToken }) {
    await invoke("auth_tokens_store", { accessToken, refreshToken });
  },
  async clear() {
    await invoke("auth_tokens_clear");
  },
};

export function createMemoryTokenVault(): TokenVaultBackend {
  let held: StoredTokens | null = null;
  return {
    load: async () => (held ? { ...held } : null),
    store: async (tokens) => {
      held = { ...tokens };
    },
    clear: async () => {
      held = null;
    },
  };
}

let backend: TokenVaultBackend | null = null;
// Operations run in the order they were asked, so a store never lands after a later clear.
const queue = createSerialQueue();

function currentBackend(): TokenVaultBackend {
  backend ??= isDesktopApp() ? nativeTokenVault : createMemoryTokenVault();
  return backend;
}

function enqueue<T>(operation: (vault: TokenVaultBackend) => Promise<T>): Promise<T> {
  return queue.run(() => operation(currentBackend()));
}

export const tokenVault = {
  load: () => enqueue((vault) => vault.load()),
  store: (tokens: StoredTokens) => enqueue((vault) => vault.store(tokens)),
  clear: () => enqueue((vault) => vault.clear()),
  /** Runs `task` once every operation asked so far has ended, whether it succeeded or not. */
  afterPending: (task: () => void) => queue.run(async () => task()),
  /** Waits for every operation asked so far. */
  settled: () => queue.settled(),
};

/** Replaces the backend (tests; a page that learns late that it runs in the application). */
export function setTokenVaultBackend(next: TokenVaultBackend | null): void {
  backend = next;
}
