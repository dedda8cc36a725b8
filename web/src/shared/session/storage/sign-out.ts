import { authStore } from "../auth/auth-store";
import { toast } from "@/shared/ui";
import { readScopeDocuments } from "./account-moves";
import { AMBIENT_WIDGET_DELIVER_PENDING_KEY, HISTORY_LINKS_PENDING_KEY } from "./scoped-keys";
import { registeredDocuments } from "./session-participants";
import { currentStorageScope, getScopedItem, isUserScope, type StorageScope } from "./storage-scope";

export function keptDraftsMessage(count: number): string {
  return `${count} brouillon(s) non synchronisé(s) seront conservés hors ligne et restaurés à votre reconnexion`;
}

function holdsPendingLinks(scope: StorageScope): boolean {
  try {
    const pending: unknown = JSON.parse(getScopedItem(HISTORY_LINKS_PENDING_KEY, scope) ?? "[]");
    return Array.isArray(pending) && pending.length > 0;
  } catch {
    return false;
  }
}

/** What the account leaves on this computer that the backend does not have yet. */
export async function countUnsyncedScopeItems(scope: StorageScope): Promise<number> {
  const documents = registeredDocuments();
  let count = documents ? (await readScopeDocuments(documents, scope)).length : 0;
  if (getScopedItem(AMBIENT_WIDGET_DELIVER_PENDING_KEY, scope) !== null) count += 1;
  if (holdsPendingLinks(scope)) count += 1;
  return count;
}

/** Signs out; the scope watcher then sets the account's data aside until it signs in again. */
export async function signOut(): Promise<void> {
  const scope = currentStorageScope();
  const count = isUserScope(scope) ? await countUnsyncedScopeItems(scope).catch(() => 0) : 0;
  authStore.getState().logout();
  if (count > 0) toast({ title: "Brouillons conservés", description: keptDraftsMessage(count) });
}
