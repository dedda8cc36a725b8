import { useEffect } from "react";
import { authStore, selectWorkspace } from "@/shared/session";

/**
 * Completes a signed-in session (profile, workspace) or makes sure an
 * anonymous one exists; again for each account that signs in, also when one
 * follows another directly.
 */
export function useSessionBootstrap(): void {
  const account = authStore((s) => (s.isAuthenticated ? (s.user?.id ?? "") : null));
  useEffect(() => {
    const auth = authStore.getState();
    if (account !== null) {
      void auth.fetchCurrentUser();
      // Waits for the tokens still on their way from protected storage at start-up.
      void selectWorkspace();
    } else {
      void auth.ensureAnonymousSession();
    }
  }, [account]);
}
