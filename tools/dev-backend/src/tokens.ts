// Access tokens are HS256 JWTs signed with a key that exists only for the life
// of the process (or comes from the environment); refresh tokens are opaque
// random values of which only a hash is kept.
import { createHash, createHmac, randomBytes, timingSafeEqual } from "node:crypto";

export interface AccessClaims {
  /** The account's e-mail, as the client reads it. */
  sub: string;
  email: string;
  name: string;
  uid: string;
  pid: string;
  wid?: string;
  scope: string;
  /** Backend session the token belongs to; refresh and workspace changes follow it. */
  sid: string;
  typ: "access";
  iat: number;
  exp: number;
}

/** RFC 7518 asks for an HMAC key at least as long as the hash output. */
export const MIN_SIGNING_KEY_BYTES = 32;

export function resolveSigningKey(fromEnv: string | undefined): Buffer {
  if (fromEnv === undefined || fromEnv === "") return randomBytes(MIN_SIGNING_KEY_BYTES);
  const key = Buffer.from(fromEnv, "utf8");
  if (key.length < MIN_SIGNING_KEY_BYTES) {
    throw new Error(`TOLVEK_DEV_BACKEND_SIGNING_KEY doit compter au moins ${MIN_SIGNING_KEY_BYTES} octets`);
  }
  return key;
}

const HEADER = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));

export class TokenSigner {
  constructor(private readonly key: Buffer) {}

  sign(claims: AccessClaims): string {
    const payload = base64url(JSON.stringify(claims));
    return `${HEADER}.${payload}.${this.mac(`${HEADER}.${payload}`)}`;
  }

  /** The claims of a well-signed, unexpired access token; null for anything else. */
  verify(token: string, nowSeconds: number): AccessClaims | null {
    const parts = token.split(".");
    if (parts.length !== 3) return null;
    const [header, payload, signature] = parts as [string, string, string];
    const expected = Buffer.from(this.mac(`${header}.${payload}`));
    const given = Buffer.from(signature);
    if (expected.length !== given.length || !timingSafeEqual(expected, given)) return null;
    try {
      const head = JSON.parse(Buffer.from(header, "base64url").toString("utf8"));
      if (head?.alg !== "HS256") return null;
      const claims = JSON.parse(Buffer.from(payload, "base64url").toString("utf8"));
      if (claims?.typ !== "access" || typeof claims.exp !== "number") return null;
      if (claims.exp <= nowSeconds) return null;
      return claims as AccessClaims;
    } catch {
      return null;
    }
  }

  private mac(input: string): string {
    return createHmac("sha256", this.key).update(input).digest("base64url");
  }
}

export function newRefreshToken(): string {
  return randomBytes(32).toString("base64url");
}

export function hashRefreshToken(token: string): string {
  return createHash("sha256").update(token).digest("base64url");
}

function base64url(text: string): string {
  return Buffer.from(text, "utf8").toString("base64url");
}
