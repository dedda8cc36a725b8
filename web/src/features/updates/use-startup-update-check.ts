import { useEffect } from "react";
import { settingsStore } from "@/features/settings";
import { isDesktopApp } from "@/shared/session";
import { updaterStore } from "./updater-store";

/**
 * Looks for an update once at start-up and, whenever any check finds one,
 * installs it or asks first, by the user's start-up policy. Mounted once by
 * the main layout.
 */
export function useStartupUpdateCheck(): void {
  useEffect(() => {
    if (!isDesktopApp()) return;
    const unsubscribe = updaterStore.subscribe((state, previous) => {
      if (state.status !== "available" || previous.status === "available" || !state.info?.version) return;
      if (settingsStore.getState().updateStartupPolicy === "auto") void state.install();
      else state.openPrompt();
    });
    void updaterStore.getState().check({ silent: true });
    return unsubscribe;
  }, []);
}
