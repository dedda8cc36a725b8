import { loadSession, type LoadedSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

export type Library = typeof import("../testing");

/** A fresh page with the library loaded: anonymous with `anonId`, or signed in as `user` on the same computer. */
export async function loadLibrary({ user = null, anonId = "a1" }: { user?: string | null; anonId?: string } = {}) {
  const session: LoadedSession = await loadSession();
  session.authStore.setState({ anonId });
  if (user) session.authStore.getState().setTokens(userToken(user), `r-${user}`);
  session.authStore.getState().markAuthReady();
  const library: Library = await import("../testing");
  return { session, library };
}

/** Signs in (or switches to) `user` on the loaded page. */
export function signIn(session: LoadedSession, user: string) {
  session.authStore.getState().setTokens(userToken(user), `r-${user}`);
}
