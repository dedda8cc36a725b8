import { authStore, consumeAuthReturnTo, refreshAccessToken, rescopeAccessToken, selectWorkspace } from "@/shared/session";

/**
 * Signs in with tokens the hub issued: the session holds them from the first
 * step on; a failed rescope or workspace selection keeps them as they are.
 * Answers the path to go to.
 */
export async function signInWithTokens(access: string, refresh: string): Promise<string> {
  authStore.getState().initializeFromTokens(access, refresh);
  await settleSession();
  return consumeAuthReturnTo();
}

/**
 * The tokens came through the browser, whose history may keep the address
 * they were in: the refresh token is exchanged at once, so the one left
 * there is spent. A refresh rescopes what it receives; without one the
 * received token is rescoped as it is.
 */
export async function settleSession(): Promise<void> {
  try {
    if ((await refreshAccessToken()) !== "refreshed") await rescopeAccessToken();
  } catch {
    // never stops the login
  }
  try {
    await selectWorkspace();
  } catch {
    // never stops the login
  }
}
