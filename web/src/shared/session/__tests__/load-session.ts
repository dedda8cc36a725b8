import { vi } from "vitest";
import type { TokenVaultBackend } from "../auth/token-vault";

/**
 * A fresh session layer, as a page that just loaded: its auth store reads web
 * storage and the given vault now. Everything set up before (web storage,
 * IndexedDB, fetch) is what the "page" finds.
 */
export async function loadSession(vault?: TokenVaultBackend, { waitForTokens = true } = {}) {
  vi.resetModules();
  const vaultModule = await import("../auth/token-vault");
  const backend = vault ?? vaultModule.createMemoryTokenVault();
  vaultModule.setTokenVaultBackend(backend);
  const session = await import("../index");
  const tasks = await import("../storage/session-tasks");
  if (waitForTokens) await session.whenTokensLoaded();
  return { ...session, vault: backend, tokenVault: vaultModule.tokenVault, sessionTasksSettled: tasks.sessionTasksSettled };
}

export type LoadedSession = Awaited<ReturnType<typeof loadSession>>;
