import { useEffect } from "react";
import { isLaunchAtStartupEnabled, setDockVisible } from "@/features/overlay";
import { getPlatform, settingsStore } from "@/features/settings";
import { isDesktopApp } from "@/shared/session";

/** Once on the desktop: the dock visibility applied (macOS) and the real autostart state read back into the settings. */
export function useDesktopSystemSync(): void {
  useEffect(() => {
    if (!isDesktopApp()) return;
    let live = true;
    void (async () => {
      const platform = await getPlatform().catch(() => "");
      if (!live) return;
      if (platform === "macos") await setDockVisible(settingsStore.getState().showInDock);
      const enabled = await isLaunchAtStartupEnabled();
      if (live) settingsStore.getState().setLaunchAtStartup(enabled);
    })();
    return () => {
      live = false;
    };
  }, []);
}
