// The account hub comes back with the two tokens in the address. They are
// taken out of it before anything else of the page runs, so that neither the
// address bar, nor the browser's history, nor the referrer of a request ever
// holds them; the callback pages receive them from here.

export interface HubCallbackTokens {
  accessToken: string;
  refreshToken: string;
}

export interface DesktopCallback extends HubCallbackTokens {
  port: string;
  nonce: string;
}

export const HUB_CALLBACK_PATH = "/hub-auth";
export const DESKTOP_CALLBACK_PATH = "/desktop-auth";

const HUB_ADDRESS = /^\/hub-auth\/([^/]+)\/([^/]+)\/?$/;
const DESKTOP_ADDRESS = /^\/desktop-auth\/([^/]+)\/([^/]+)\/([^/]+)\/([^/]+)\/?$/;

let hubTokens: HubCallbackTokens | null = null;
let desktopCallback: DesktopCallback | null = null;

function decoded(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** Replaces a callback address that carries tokens by one without them, keeping the tokens for the page. */
export function takeTokensFromAddress(location: Location = window.location, history: History = window.history): void {
  const hub = HUB_ADDRESS.exec(location.pathname);
  const desktop = hub ? null : DESKTOP_ADDRESS.exec(location.pathname);
  if (hub) {
    hubTokens = { accessToken: decoded(hub[1]!), refreshToken: decoded(hub[2]!) };
    history.replaceState(null, "", HUB_CALLBACK_PATH);
  } else if (desktop) {
    const [, port, nonce, accessToken, refreshToken] = desktop.map(decoded);
    desktopCallback = { port: port!, nonce: nonce!, accessToken: accessToken!, refreshToken: refreshToken! };
    history.replaceState(null, "", DESKTOP_CALLBACK_PATH);
  }
}

/** What the browser callback came with. */
export function hubCallbackTaken(): HubCallbackTokens | null {
  return hubTokens;
}

/** What the desktop callback came with. */
export function desktopCallbackTaken(): DesktopCallback | null {
  return desktopCallback;
}
