import { authStore, consumeAuthReturnTo, rescopeAccessToken, selectWorkspace } from "@/shared/session";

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

export async function settleSession(): Promise<void> {
  try {
    await rescopeAccessToken();
  } catch {
    // never stops the login
  }
  try {
    await selectWorkspace();
  } catch {
    // never stops the login
  }
}
