import { isDesktopShell } from "@/shared/shell";

// Which surface the page runs on. Every native call of the web side is
// guarded by `isDesktopApp()`.

/** The window shell's bridge is on the page: this is the desktop application. */
export function isDesktopApp(): boolean {
  return isDesktopShell();
}

const MOBILE_USER_AGENT = /Android|iPhone|iPod|Mobile|webOS|BlackBerry|IEMobile|Opera Mini/i;

export function isMobileBrowser(): boolean {
  if (isDesktopApp()) return false;
  const nav = globalThis.navigator;
  const userAgent = nav?.userAgent ?? "";
  if (MOBILE_USER_AGENT.test(userAgent)) return true;
  // iPadOS presents itself as a Macintosh; touch points give it away.
  if (/Macintosh/i.test(userAgent) && (nav?.maxTouchPoints ?? 0) > 1) return true;
  try {
    return globalThis.matchMedia?.("(max-width: 900px) and (pointer: coarse)").matches ?? false;
  } catch {
    return false;
  }
}

export type DeviceKind = "desktop" | "mobile" | "web";

export function getDeviceKind(): DeviceKind {
  if (isDesktopApp()) return "desktop";
  return isMobileBrowser() ? "mobile" : "web";
}

/** Read anew at each access: the bridge may be installed after this module loads. */
export const platformCapabilities = {
  get caretInjection() {
    return isDesktopApp();
  },
  get globalShortcuts() {
    return isDesktopApp();
  },
  get overlay() {
    return isDesktopApp();
  },
  get tray() {
    return isDesktopApp();
  },
  get clipboardDelivery() {
    return !isDesktopApp();
  },
};
