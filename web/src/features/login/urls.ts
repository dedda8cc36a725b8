// Addresses of the loopback login. The desktop application gives the account
// hub a callback on the web application, /desktop-auth/<port>/<nonce>, to
// which the hub appends the two tokens; the page found there forwards them
// to the listener at http://127.0.0.1:<port>/hub-auth/<nonce>/<access>/<refresh>.
// The nonce is the secret of one login flow: the listener accepts tokens only
// when they come back with it.

export const LOOPBACK_PORT_MIN = 5170;
export const LOOPBACK_PORT_MAX = 5179;
export const HUB_SCOPE = "tolvek";

export type HubMode = "login" | "register";

/** What `start_hub_listener` answers. */
export interface HubListener {
  port: number;
  nonce: string;
}

export function isLoopbackPort(n: unknown): n is number {
  return typeof n === "number" && Number.isInteger(n) && n >= LOOPBACK_PORT_MIN && n <= LOOPBACK_PORT_MAX;
}

/** The listener draws 128 random bits and writes them in hexadecimal. */
export function isListenerNonce(text: unknown): text is string {
  return typeof text === "string" && /^[0-9a-f]{32,128}$/i.test(text);
}

export function loopbackAuthUrl(port: number, nonce: string, access?: string, refresh?: string): string {
  const base = `http://127.0.0.1:${port}/hub-auth/${encodeURIComponent(nonce)}`;
  if (!access || !refresh) return base;
  return `${base}/${encodeURIComponent(access)}/${encodeURIComponent(refresh)}`;
}

/** Without a web application origin, the hub sends the browser straight to the listener. */
export function desktopAuthCallbackUrl(listener: HubListener, origin?: string | null): string {
  const trimmed = (origin ?? "").replace(/\/+$/, "");
  if (!trimmed) return loopbackAuthUrl(listener.port, listener.nonce);
  return `${trimmed}/desktop-auth/${listener.port}/${encodeURIComponent(listener.nonce)}`;
}

export function hubPageUrl(hubOrigin: string, mode: HubMode, callback: string): string {
  return `${hubOrigin.replace(/\/+$/, "")}/${mode}?callback=${encodeURIComponent(callback)}&scope=${HUB_SCOPE}`;
}

/** In a browser the hub comes back to this page's own origin. */
export function browserCallbackUrl(origin: string): string {
  return `${origin.replace(/\/+$/, "")}/hub-auth`;
}
