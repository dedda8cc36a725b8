// Issuing access tokens and recognising who a request comes from. Every route
// that needs a caller goes through `requireUser` or `requireCaller`.
import { HttpError, type RouteRequest } from "./http.ts";
import type { BackendContext } from "./context.ts";
import type { AuthSession, User } from "./store.ts";
import type { AccessClaims } from "./tokens.ts";

export const INVALID_TOKEN = new HttpError(401, "Token manquant ou invalide", "INVALID_TOKEN");
export const INVALID_ANONYMOUS_SESSION = new HttpError(401, "Session anonyme invalide", "INVALID_ANONYMOUS_SESSION");

export function issueAccessToken(
  context: BackendContext,
  user: User,
  session: AuthSession,
  expiresInSeconds = context.accessTokenTtlSeconds,
): string {
  const iat = Math.floor(context.now() / 1000);
  const claims: AccessClaims = {
    sub: user.email,
    email: user.email,
    name: [user.firstName, user.lastName].filter(Boolean).join(" "),
    uid: user.id,
    pid: user.professionalId,
    ...(session.workspaceId ? { wid: session.workspaceId } : {}),
    scope: session.scope,
    sid: session.id,
    typ: "access",
    iat,
    exp: iat + expiresInSeconds,
  };
  return context.signer.sign(claims);
}

export interface SignedInCaller {
  kind: "user";
  user: User;
  session: AuthSession;
  claims: AccessClaims;
}

export interface AnonymousCaller {
  kind: "anonymous";
  anonId: string;
}

function bearerToken(request: RouteRequest): string | null {
  const header = request.headers.authorization;
  if (typeof header !== "string") return null;
  const match = /^Bearer\s+(\S+)$/i.exec(header.trim());
  return match ? match[1]! : null;
}

export function requireUser(request: RouteRequest, context: BackendContext): SignedInCaller {
  const token = bearerToken(request);
  if (!token) throw INVALID_TOKEN;
  const claims = context.signer.verify(token, Math.floor(context.now() / 1000));
  if (!claims) throw INVALID_TOKEN;
  const user = context.store.userById(claims.uid);
  const session = context.store.session(claims.sid);
  if (!user || !session || session.userId !== user.id) throw INVALID_TOKEN;
  return { kind: "user", user, session, claims };
}

/** A signed-in user when a bearer token is sent, else a known anonymous session. */
export function requireCaller(request: RouteRequest, context: BackendContext): SignedInCaller | AnonymousCaller {
  if (request.headers.authorization !== undefined) return requireUser(request, context);
  const anonId = request.headers["x-anonymous-session-id"];
  if (typeof anonId === "string" && context.store.isAnonymousSession(anonId)) {
    return { kind: "anonymous", anonId };
  }
  throw INVALID_ANONYMOUS_SESSION;
}
