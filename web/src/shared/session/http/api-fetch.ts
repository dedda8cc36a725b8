import { getApiBaseUrl } from "../config/app-config";
import { isTokenExpiringSoon, readTokenClaims, textClaim } from "../auth/token-claims";
import {
  ANONYMOUS_SESSION_EXPIRED_MESSAGE,
  ApiError,
  AUTH_REFRESH_UNAVAILABLE,
  SESSION_EXPIRED_MESSAGE,
  isInvalidTokenMessage,
} from "./api-error";

export const REFRESH_TIMEOUT_MS = 8_000;
export const RESCOPE_TIMEOUT_MS = 8_000;
export const APPLICATION_SCOPE = "tolvek";

export type RefreshResult = "refreshed" | "unavailable" | "session-expired";

/** The account's credentials as a call reads and renews them. */
export interface ApiCredentials {
  readonly accessToken: string | null;
  readonly refreshToken: string | null;
  readonly anonId: string | null;
  readonly isAuthenticated: boolean;
  setTokens(access: string, refresh: string): void;
  logout(): void;
  refreshAnonymousSession(): Promise<string | null>;
}

export interface StoredCredentials {
  accessToken: string;
  refreshToken: string;
}

export interface CredentialSource {
  /** The credentials as they are now; read again after every await. */
  read(): ApiCredentials;
  /** Resolves once the tokens were read from protected storage. */
  whenLoaded(): Promise<void>;
  /** The tokens protected storage holds now: another window of the account may have renewed them. */
  readStored?(): Promise<StoredCredentials | null>;
  /** Resolves once every token write asked so far reached protected storage. */
  storedSettled?(): Promise<void>;
  /** Which sign-in the credentials belong to; changes at every sign-in and sign-out. */
  generation?(): number;
}

const NO_CREDENTIALS: ApiCredentials = {
  accessToken: null,
  refreshToken: null,
  anonId: null,
  isAuthenticated: false,
  setTokens: () => undefined,
  logout: () => undefined,
  refreshAnonymousSession: async () => null,
};

// The auth store hands itself over when it is created, which keeps this module
// free of the store (the store's profile read goes through apiFetch).
let credentialSource: CredentialSource = { read: () => NO_CREDENTIALS, whenLoaded: async () => undefined };

export function setCredentialSource(source: CredentialSource): void {
  credentialSource = source;
}

const credentials = () => credentialSource.read();
const generation = () => credentialSource.generation?.() ?? 0;

/** True while the sign-in current when `generation` was read is still the current one. */
function sameSignIn(captured: number): boolean {
  return generation() === captured;
}

export interface ApiFetchOptions {
  method?: string;
  body?: unknown;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

const AUTH_PATH_PREFIX = "/auth/";
const isAuthPath = (path: string) => path.startsWith(AUTH_PATH_PREFIX);

/** Nothing for 204, a zero content length or an empty body; otherwise the parsed JSON. */
export async function parseJsonResponse(response: Response): Promise<unknown> {
  if (response.status === 204 || response.headers.get("content-length") === "0") return undefined;
  const text = await response.text();
  if (text === "") return undefined;
  return JSON.parse(text);
}

export function shouldRetryWithFreshAuth(path: string, status: number, text: string): boolean {
  if (isAuthPath(path)) return false;
  if (status === 401) return true;
  return (status === 400 || status === 403) && isInvalidTokenMessage(text);
}

function sessionExpired(): ApiError {
  return new ApiError(401, SESSION_EXPIRED_MESSAGE);
}

async function ensureFreshAccessToken(path: string, signIn: number): Promise<void> {
  if (isAuthPath(path)) return;
  const { accessToken, refreshToken } = credentials();
  if (!refreshToken) return;
  if (accessToken && !isTokenExpiringSoon(accessToken)) return;
  // "unavailable" goes on with the token in hand: the backend may still take it.
  if ((await refreshAccessToken()) === "session-expired" || !sameSignIn(signIn)) throw sessionExpired();
}

/**
 * Every JSON call of the web side to the backend. Refreshes a token about to
 * expire first, and retries once after the backend rejects the credentials.
 */
export async function apiFetch<T = unknown>(path: string, options: ApiFetchOptions = {}): Promise<T> {
  await credentialSource.whenLoaded();
  // A call belongs to the sign-in it started under: it never goes out with
  // the credentials of the next one.
  const signIn = generation();
  await ensureFreshAccessToken(path, signIn);

  const { accessToken, anonId, isAuthenticated } = credentials();
  const headers: Record<string, string> = { "Content-Type": "application/json", ...options.headers };
  if (isAuthenticated && !accessToken) {
    credentials().logout();
    throw sessionExpired();
  }
  if (accessToken) headers.Authorization = `Bearer ${accessToken}`;
  else if (anonId) headers["x-anonymous-session-id"] = anonId;

  const send = (sentHeaders: Record<string, string>) =>
    fetch(`${getApiBaseUrl()}${path}`, {
      method: options.method ?? "GET",
      headers: sentHeaders,
      body: options.body ? JSON.stringify(options.body) : undefined,
      signal: options.signal,
      credentials: "include",
    });

  const response = await send(headers);
  if (!response.ok) {
    const text = await response.text();
    if (shouldRetryWithFreshAuth(path, response.status, text)) {
      return (await retryWithFreshAuth(headers, Boolean(accessToken), send, signIn)) as T;
    }
    throw new ApiError(response.status, text);
  }
  return (await parseJsonResponse(response)) as T;
}

async function retryWithFreshAuth(
  headers: Record<string, string>,
  sentAccessToken: boolean,
  send: (headers: Record<string, string>) => Promise<Response>,
  signIn: number,
): Promise<unknown> {
  const retryHeaders = { ...headers };
  if (!sentAccessToken && headers["x-anonymous-session-id"]) {
    const newAnonId = await credentials().refreshAnonymousSession();
    if (!newAnonId) throw new ApiError(401, ANONYMOUS_SESSION_EXPIRED_MESSAGE);
    retryHeaders["x-anonymous-session-id"] = newAnonId;
    delete retryHeaders.Authorization;
  } else {
    const result = await refreshAccessToken();
    // Signed out or another account meanwhile: the next sign-in is not this call's.
    if (!sameSignIn(signIn)) throw sessionExpired();
    if (result === "unavailable") throw new ApiError(503, AUTH_REFRESH_UNAVAILABLE);
    if (result === "session-expired") {
      credentials().logout();
      throw sessionExpired();
    }
    retryHeaders.Authorization = `Bearer ${credentials().accessToken}`;
  }
  const response = await send(retryHeaders);
  if (!response.ok) throw new ApiError(response.status, await response.text());
  return parseJsonResponse(response);
}

let refreshInFlight: { signIn: number; result: Promise<RefreshResult> } | null = null;

/**
 * One refresh at a time for the whole page; callers arriving meanwhile share
 * it. A refresh of a sign-in that ended is not shared with the next one.
 */
export function refreshAccessToken(): Promise<RefreshResult> {
  if (!refreshInFlight || !sameSignIn(refreshInFlight.signIn)) {
    const flight = { signIn: generation(), result: performTokenRefresh() };
    refreshInFlight = flight;
    void flight.result.finally(() => {
      if (refreshInFlight === flight) refreshInFlight = null;
    });
  }
  return refreshInFlight.result;
}

async function postWithTimeout(path: string, body: unknown, headers: Record<string, string>, timeoutMs: number): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    return await fetch(`${getApiBaseUrl()}${path}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", ...headers },
      body: JSON.stringify(body),
      signal: controller.signal,
      credentials: "include",
    });
  } finally {
    clearTimeout(timer);
  }
}

// The windows of the application share one account and one protected token
// store, and the backend rotates the refresh token on every refresh: a window
// that refreshed with a token another window had already spent would be
// refused and sign the account out. So a refresh runs under a lock shared by
// every window of the origin, starts from what protected storage holds, and
// reads it once more after a refusal.
const REFRESH_LOCK = "tolvek-token-refresh";

function withRefreshLock<T>(work: () => Promise<T>): Promise<T> {
  const locks = typeof navigator === "undefined" ? undefined : (navigator as { locks?: LockManager }).locks;
  if (!locks || typeof locks.request !== "function") return work();
  return locks.request(REFRESH_LOCK, work) as Promise<T>;
}

async function readStored(): Promise<StoredCredentials | null> {
  try {
    return (await credentialSource.readStored?.()) ?? null;
  } catch {
    return null;
  }
}

const sameAccount = (a: string | null, b: string) => {
  const uid = textClaim(readTokenClaims(a), "uid");
  return uid !== undefined && uid === textClaim(readTokenClaims(b), "uid");
};

/**
 * Takes the stored tokens when another window renewed them for this account.
 * Answers true when their access token is good to use as it is.
 */
async function adoptStoredTokens(spent: string): Promise<boolean> {
  const stored = await readStored();
  const current = credentials();
  if (!stored || stored.refreshToken === spent || !sameAccount(current.accessToken, stored.accessToken)) return false;
  if (current.refreshToken !== spent) return false; // this page was given other tokens meanwhile
  current.setTokens(stored.accessToken, stored.refreshToken);
  return !isTokenExpiringSoon(stored.accessToken);
}

// What a refresh answers when the sign-in it was for ended meanwhile: nothing
// was refreshed, and the session that is there now is none of its business.
const SUPERSEDED: RefreshResult = "unavailable";

async function performTokenRefresh(): Promise<RefreshResult> {
  return withRefreshLock(async () => {
    const signIn = generation();
    const held = credentials().refreshToken;
    if (!held) return "session-expired";
    if (await adoptStoredTokens(held)) return "refreshed";
    let result = await exchangeRefreshToken(signIn);
    if (result === "refused" && sameSignIn(signIn)) {
      const tried = credentials().refreshToken ?? "";
      // A window that could not take the lock may have spent the token first.
      if (await adoptStoredTokens(tried)) result = "refreshed";
      else if (credentials().refreshToken !== tried) result = await exchangeRefreshToken(signIn);
    }
    if (!sameSignIn(signIn)) result = SUPERSEDED;
    if (result === "refused") {
      credentials().logout();
      result = "session-expired";
    }
    // The rotated token is in protected storage before the next window looks.
    await credentialSource.storedSettled?.().catch(() => undefined);
    return result;
  });
}

async function exchangeRefreshToken(signIn: number): Promise<RefreshResult | "refused"> {
  const { refreshToken } = credentials();
  if (!sameSignIn(signIn)) return SUPERSEDED;
  if (!refreshToken) return "session-expired";

  let response: Response;
  try {
    response = await postWithTimeout("/auth/refresh-token", { refresh_token: refreshToken }, {}, REFRESH_TIMEOUT_MS);
  } catch {
    return "unavailable";
  }
  if (!sameSignIn(signIn)) return SUPERSEDED;
  if (response.status === 401 || response.status === 403) return "refused";
  if (!response.ok) return "unavailable";

  let answer: unknown;
  try {
    answer = await response.json();
  } catch {
    return "unavailable";
  }
  if (!sameSignIn(signIn)) return SUPERSEDED;
  const fields = (typeof answer === "object" && answer !== null ? answer : {}) as Record<string, unknown>;
  const newAccess = fields.access_token;
  // Without a new access token nothing was refreshed; the backend may answer
  // properly on the next try, so the session is kept.
  if (typeof newAccess !== "string" || newAccess === "") return "unavailable";
  // A backend that does not rotate refresh tokens leaves the current one valid.
  const newRefresh = typeof fields.refresh_token === "string" && fields.refresh_token !== "" ? fields.refresh_token : refreshToken;
  credentials().setTokens(newAccess, newRefresh);

  try {
    if (readTokenClaims(newAccess)?.scope !== APPLICATION_SCOPE) await rescopeAccessToken();
  } catch {
    // the unscoped token still works for what it allows
  }
  return "refreshed";
}

/** Exchanges the access token for one of the application's scope; every failure leaves the tokens as they were. */
export async function rescopeAccessToken(): Promise<void> {
  const { accessToken } = credentials();
  if (!accessToken) return;
  const signIn = generation();
  try {
    const response = await postWithTimeout(
      "/auth/scope",
      { scope: APPLICATION_SCOPE },
      { Authorization: `Bearer ${accessToken}` },
      RESCOPE_TIMEOUT_MS,
    );
    if (!response.ok) return;
    const answer = (await response.json()) as { token?: unknown } | null;
    if (!sameSignIn(signIn)) return;
    const token = answer?.token;
    const { refreshToken } = credentials();
    if (typeof token === "string" && token !== "" && refreshToken) {
      credentials().setTokens(token, refreshToken);
    }
  } catch {
    // kept as it was
  }
}
