// The surface this installation presents to the backend. Every desktop
// installation presents the same pair, so the slot rule tells the desktop, the
// phone and the browser apart rather than machines.
import { isDesktopApp, isMobileBrowser } from "@/shared/session";

export interface Workstation {
  id: string;
  kind: string;
}

export const DESKTOP_WORKSTATION: Workstation = { id: "ws-desktop", kind: "desktop" };
export const MOBILE_WORKSTATION: Workstation = { id: "ws-web-mobile", kind: "web-mobile" };
export const BROWSER_WORKSTATION: Workstation = { id: "ws-web-desktop", kind: "web-desktop" };

export function getLocalWorkstation(): Workstation {
  if (isDesktopApp()) return { ...DESKTOP_WORKSTATION };
  return { ...(isMobileBrowser() ? MOBILE_WORKSTATION : BROWSER_WORKSTATION) };
}
