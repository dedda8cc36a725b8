import { useEffect } from "react";
import { isLaunchAtStartupEnabled, setDockVisible } from "@/features/overlay";
import { getPlatform, settingsStore } from "@/features/settings";
import { isDesktopApp } from "@/shared/session";

/**
 * At start-up, brings the system in line with the settings (the dock icon on
 * macOS) and the settings in line with the system (the autostart entry,
 * which the user may have removed outside the application). Only a real
 * answer is written: a failed read leaves the stored value alone.
 */
export function useDesktopSystemSync(): void {
  useEffect(() => {
    if (!isDesktopApp()) return;
    let live = true;
    void (async () => {
      const platform = await getPlatform().catch(() => "");
      if (!live) return;
      if (platform === "macos") await setDockVisible(settingsStore.getState().showInDock);
      const enabled = await isLaunchAtStartupEnabled();
      if (live && enabled !== null) settingsStore.getState().setLaunchAtStartup(enabled);
    })();
    return () => {
      live = false;
    };
  }, []);
}
