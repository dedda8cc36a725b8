// The phone's signing key and the computer's pinned copy of its public half.
// The phone's private key is made non-extractable: it signs in this browser
// and can never be read out, not even by this page.
const ALGORITHM = { name: "ECDSA", namedCurve: "P-256" } as const;
const SIGNING = { name: "ECDSA", hash: "SHA-256" } as const;

export interface PhoneKey {
  privateKey: CryptoKey;
  publicKey: JsonWebKey;
}

export function subtle(): SubtleCrypto {
  const value = globalThis.crypto?.subtle;
  if (!value) throw new Error("Chiffrement indisponible sur cet appareil.");
  return value;
}

export function toBase64Url(bytes: ArrayBuffer): string {
  let binary = "";
  for (const byte of new Uint8Array(bytes)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function fromBase64Url(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

export async function generatePhoneKey(): Promise<PhoneKey> {
  const pair = await subtle().generateKey(ALGORITHM, false, ["sign", "verify"]);
  const jwk = await subtle().exportKey("jwk", pair.publicKey);
  return { privateKey: pair.privateKey, publicKey: { kty: jwk.kty, crv: jwk.crv, x: jwk.x, y: jwk.y } };
}

/** A public key as sent by a phone: only an EC P-256 point is taken. */
export function isPublicKeyJwk(value: unknown): value is JsonWebKey {
  if (typeof value !== "object" || value === null) return false;
  const jwk = value as Record<string, unknown>;
  return jwk.kty === "EC" && jwk.crv === "P-256" && typeof jwk.x === "string" && typeof jwk.y === "string" && jwk.d === undefined;
}

export async function importPinnedKey(jwk: JsonWebKey): Promise<CryptoKey> {
  if (!isPublicKeyJwk(jwk)) throw new Error("Clé publique invalide");
  return subtle().importKey("jwk", { kty: "EC", crv: "P-256", x: jwk.x, y: jwk.y }, ALGORITHM, false, ["verify"]);
}

export async function signText(key: CryptoKey, text: string): Promise<string> {
  return toBase64Url(await subtle().sign(SIGNING, key, new TextEncoder().encode(text)));
}

export async function verifySignature(key: CryptoKey, signature: string, text: string): Promise<boolean> {
  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = fromBase64Url(signature);
  } catch {
    return false;
  }
  return subtle().verify(SIGNING, key, bytes, new TextEncoder().encode(text));
}

/** A short fingerprint of a public key, shown on the computer when it is pinned. */
export async function keyFingerprint(jwk: JsonWebKey): Promise<string> {
  const digest = await subtle().digest("SHA-256", new TextEncoder().encode(`${jwk.x ?? ""}.${jwk.y ?? ""}`));
  return [...new Uint8Array(digest).slice(0, 4)]
    .map((byte) => byte.toString(16).padStart(2, "0"))
    .join(" ")
    .toUpperCase();
}
