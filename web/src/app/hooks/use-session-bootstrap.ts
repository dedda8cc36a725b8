import { useEffect } from "react";
import { authStore, selectWorkspace } from "@/shared/session";

/** Completes a signed-in session (profile, workspace) or makes sure an anonymous one exists. */
export function useSessionBootstrap(): void {
  const isAuthenticated = authStore((s) => s.isAuthenticated);
  useEffect(() => {
    const auth = authStore.getState();
    if (isAuthenticated) {
      void auth.fetchCurrentUser();
      void selectWorkspace();
    } else {
      void auth.ensureAnonymousSession();
    }
  }, [isAuthenticated]);
}
