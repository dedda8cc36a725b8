import { jwtDecode } from "jwt-decode";

/** The claims of our backend's access tokens that the web side reads. */
export interface TokenClaims {
  sub?: unknown;
  uid?: unknown;
  pid?: unknown;
  wid?: unknown;
  scope?: unknown;
  exp?: unknown;
  [claim: string]: unknown;
}

/** The token's payload, unverified (the backend checks every token it receives); null when unreadable. */
export function readTokenClaims(token: string | null | undefined): TokenClaims | null {
  if (!token) return null;
  try {
    const claims = jwtDecode<unknown>(token);
    return typeof claims === "object" && claims !== null && !Array.isArray(claims) ? (claims as TokenClaims) : null;
  } catch {
    return null;
  }
}

export function textClaim(claims: TokenClaims | null, name: string): string | undefined {
  const value = claims?.[name];
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** Milliseconds since the epoch at which the token expires; null without a numeric `exp`. */
export function tokenExpiryMs(token: string | null | undefined): number | null {
  const exp = readTokenClaims(token)?.exp;
  return typeof exp === "number" && Number.isFinite(exp) ? exp * 1000 : null;
}

export const EXPIRY_MARGIN_MS = 15_000;

/** Unreadable claims, or none with a numeric `exp`, count as not expiring. */
export function isTokenExpiringSoon(token: string, now = Date.now()): boolean {
  const expiry = tokenExpiryMs(token);
  return expiry !== null && expiry < now + EXPIRY_MARGIN_MS;
}
