import { isDesktopApp, isMobileBrowser } from "@/shared/session";
import type { SettingsSurface } from "./panes";

// The shell's command module loads only when asked: browsers never need it.
async function invokeText(command: "get_app_info" | "get_platform"): Promise<string> {
  const { invoke } = await import("@/shared/shell");
  return String(await invoke(command));
}

/** The application's display name and version, from the native side. Desktop only. */
export function getAppInfo(): Promise<string> {
  return invokeText("get_app_info");
}

/** The platform the native side was built for ("linux", "windows", "macos"). Desktop only. */
export function getPlatform(): Promise<string> {
  return invokeText("get_platform");
}

export function getSettingsSurface(): SettingsSurface {
  if (isDesktopApp()) return "desktop";
  return isMobileBrowser() ? "mobile" : "web";
}
