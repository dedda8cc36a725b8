import { toast } from "@/shared/ui";
import { WORKSPACE_ID_KEY, accountsDisagreedAtLoad, authStore, whenTokensLoaded } from "../auth/auth-store";
import { refreshAccessToken } from "../http/api-fetch";
import { clearSessionMemory, purgeStaleScopes, quarantineScope, restoreScope } from "./account-moves";
import { attachLegacyStash, quarantineLegacyData } from "./legacy-data";
import { runSessionTask } from "./session-tasks";
import {
  UNASSIGNED_ANON_SCOPE,
  currentStorageScope,
  isAnonScope,
  isUserScope,
  onStorageScopeChange,
  type StorageScope,
} from "./storage-scope";
import { adoptUnassignedAnonymousData } from "./unassigned-adoption";
import { removeItem } from "./web-storage";

/** Checks the stored login once the tokens are loaded; without network the stored session is kept. */
export async function bootstrapAuth(): Promise<void> {
  const state = authStore.getState();
  if (state.authReady) return;
  if (!state.accessToken && !state.refreshToken) {
    state.logout();
    return;
  }
  const result = await refreshAccessToken();
  if (result === "session-expired") authStore.getState().logout();
  else authStore.getState().markAuthReady();
}

let watching = false;

/**
 * Moves data whenever the scope changes. The "none" scope of a login check in
 * progress is not a change of account: the watcher compares the scopes on
 * either side of it, so a start-up check never sets the user's data aside.
 */
export function watchStorageScope(): void {
  if (watching) return;
  watching = true;
  let lastScope: StorageScope | null = currentStorageScope();
  onStorageScopeChange((next) => {
    if (next === null) return;
    const previous = lastScope;
    lastScope = next;
    if (previous === next) return;
    if (previous === UNASSIGNED_ANON_SCOPE && isAnonScope(next)) {
      void adoptUnassignedAnonymousData(next);
      return;
    }
    if (isUserScope(previous)) {
      removeItem(WORKSPACE_ID_KEY);
      clearSessionMemory();
      const reason = isUserScope(next) ? "account-switch" : "logout";
      runSessionTask(() => quarantineScope(reason, previous, { memoryAlreadyCleared: true })).catch((error: unknown) =>
        console.warn("[tolvek] quarantaine du compte", error),
      );
    }
    if (isUserScope(next)) void restoreScope(next);
  });
}

function attachLegacyStashUntilDone(): void {
  const attempt = () =>
    attachLegacyStash().catch((error: unknown) => {
      console.warn("[tolvek] rattachement stash", error);
      return true;
    });
  void attempt().then((done) => {
    if (done) return;
    let running = false;
    const unsubscribe = authStore.subscribe(() => {
      if (running) return;
      running = true;
      void attempt().then((nowDone) => {
        running = false;
        if (nowDone) unsubscribe();
      });
    });
  });
}

let started: Promise<void> | null = null;

export const SIGN_IN_AGAIN_TITLE = "Reconnectez-vous";
export const SIGN_IN_AGAIN_MESSAGE =
  "La session enregistrée sur ce poste ne correspondait pas au compte connecté : personne n’est plus connecté et rien n’a été envoyé.";

/**
 * Called once by the entry of every window. Secondary windows never move
 * data: they do not even watch the scope, so a sign-out they see sets
 * nothing aside.
 */
export function initSession({ secondaryWindow = false }: { secondaryWindow?: boolean } = {}): Promise<void> {
  started ??= (async () => {
    if (secondaryWindow) {
      await whenTokensLoaded();
      authStore.getState().markAuthReady();
      return;
    }
    watchStorageScope();
    try {
      await quarantineLegacyData();
    } catch (error) {
      console.warn("[tolvek] quarantaine legacy", error);
    }
    await whenTokensLoaded();
    if (accountsDisagreedAtLoad()) toast({ title: SIGN_IN_AGAIN_TITLE, description: SIGN_IN_AGAIN_MESSAGE });
    await bootstrapAuth();
    await purgeStaleScopes(currentStorageScope());
    await restoreScope(currentStorageScope());
    attachLegacyStashUntilDone();
  })();
  return started;
}
