import { authStore, type AuthState } from "../auth/auth-store";
import { listKeys, readItem, removeItem, writeItem } from "./web-storage";

// Every piece of per-account data kept on this computer lives under a key
// suffixed with the scope of whoever wrote it, so that two people sharing a
// workstation never see each other's drafts.

export type StorageScope = string;

export const USER_SCOPE_PREFIX = "u:";
export const ANON_SCOPE_PREFIX = "anon:";
export const UNASSIGNED_ANON_SCOPE = "anon:unassigned";
export const LEGACY_PREFIX = "legacy:";
export const SCOPE_REGISTRY_KEY = "tolvek.storage-scope.registry.v1";
export const DOCUMENTS_DB_PREFIX = "velkaro-tolvek-docs";

type ScopeSource = Pick<AuthState, "authReady" | "isAuthenticated" | "user" | "anonId">;

export function storageScopeOf(state: ScopeSource): StorageScope | null {
  if (!state.authReady) return null;
  if (state.isAuthenticated) return state.user?.id ? `${USER_SCOPE_PREFIX}${state.user.id}` : null;
  return anonScopeOf(state.anonId);
}

export function anonScopeOf(anonId: string | null | undefined): StorageScope {
  return anonId ? `${ANON_SCOPE_PREFIX}${anonId}` : UNASSIGNED_ANON_SCOPE;
}

export function currentStorageScope(): StorageScope | null {
  return storageScopeOf(authStore.getState());
}

export function currentAnonScope(): StorageScope {
  return anonScopeOf(authStore.getState().anonId);
}

export function isUserScope(scope: StorageScope | null | undefined): scope is StorageScope {
  return typeof scope === "string" && scope.startsWith(USER_SCOPE_PREFIX);
}

export function isAnonScope(scope: StorageScope | null | undefined): scope is StorageScope {
  return typeof scope === "string" && scope.startsWith(ANON_SCOPE_PREFIX);
}

export function scopedKey(base: string, scope: StorageScope): string {
  return `${base}:${scope}`;
}

export function quarantinedScopedKey(base: string, scope: StorageScope): string {
  return `${LEGACY_PREFIX}${scopedKey(base, scope)}`;
}

export function documentsDbName(scope: StorageScope): string {
  return `${DOCUMENTS_DB_PREFIX}:${scope}`;
}

export function quarantinedDocumentsDb(scope: StorageScope): string {
  return `${LEGACY_PREFIX}${documentsDbName(scope)}`;
}

export function getScopedItem(base: string, scope: StorageScope | null): string | null {
  if (!scope) return null;
  return readItem(scopedKey(base, scope));
}

export function setScopedItem(base: string, scope: StorageScope | null, value: string): void {
  if (!scope) return;
  if (isUserScope(scope)) registerUserScope(scope);
  writeItem(scopedKey(base, scope), value);
}

export function removeScopedItem(base: string, scope: StorageScope | null): void {
  if (!scope) return;
  removeItem(scopedKey(base, scope));
}

/** Calls `callback(newScope, oldScope)` after every change of the derived scope. */
export function onStorageScopeChange(callback: (next: StorageScope | null, previous: StorageScope | null) => void): () => void {
  let previous = currentStorageScope();
  return authStore.subscribe((state) => {
    const next = storageScopeOf(state);
    if (next === previous) return;
    const old = previous;
    previous = next;
    callback(next, old);
  });
}

// --- registry of the account scopes that ever stored data here

export function readScopeRegistry(): StorageScope[] {
  const text = readItem(SCOPE_REGISTRY_KEY);
  if (!text) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed.filter((entry): entry is string => typeof entry === "string") : [];
  } catch {
    return [];
  }
}

function writeScopeRegistry(scopes: StorageScope[]): void {
  writeItem(SCOPE_REGISTRY_KEY, JSON.stringify(scopes));
}

export function registerUserScope(scope: StorageScope): void {
  if (!isUserScope(scope)) return;
  const known = readScopeRegistry();
  if (!known.includes(scope)) writeScopeRegistry([...known, scope]);
}

export function unregisterUserScope(scope: StorageScope): void {
  const known = readScopeRegistry();
  if (known.includes(scope)) writeScopeRegistry(known.filter((entry) => entry !== scope));
}

const USER_SCOPE_SUFFIX = /:(u:[^:]+)$/;

export function findUserScopesInLocalStorage(): StorageScope[] {
  const scopes = new Set<StorageScope>();
  for (const key of listKeys() ?? []) {
    if (key.startsWith(LEGACY_PREFIX)) continue;
    const match = USER_SCOPE_SUFFIX.exec(key);
    if (match) scopes.add(match[1]!);
  }
  return [...scopes];
}
