// The caret's channel between the computer and one paired phone. Being in the
// account's room proves nothing: anyone with the account's token can join it
// as a "mobile". So the computer sends a fresh nonce with an ECDH key of its
// own; a phone answers with an ECDH key of its own, signed by the key this
// computer pinned at pairing. Only then does the caret leave, sealed with
// AES-GCM under the key both sides derive, so the backend relays ciphertext
// only. What was proved lasts for this room session: a phone that leaves, a
// room that drops, a revoked pairing or another account forgets it.
import { parseRelayMessage, type CaretChannelMessage, type CaretContext } from "./presence";
import { fromBase64Url, subtle, toBase64Url, verifySignature } from "./remote-keys";

const ECDH = { name: "ECDH", namedCurve: "P-256" } as const;
const INFO = new TextEncoder().encode("tolvek-caret-v1");

type Challenge = Extract<CaretChannelMessage, { kind: "caret_challenge" }>;
type Proof = Extract<CaretChannelMessage, { kind: "caret_proof" }>;
type Sealed = Extract<CaretChannelMessage, { kind: "caret_sealed" }>;
export type CaretPayload = Omit<CaretContext, "kind">;

/** The exact text a phone signs to prove it holds its pinned key. */
export function proofText(proof: Omit<Proof, "kind" | "signature">, hostKey: JsonWebKey): string {
  return JSON.stringify([
    "tolvek-caret-v1",
    proof.machineId,
    proof.pairingId,
    proof.nonce,
    hostKey.x,
    hostKey.y,
    proof.phoneKey.x,
    proof.phoneKey.y,
  ]);
}

const publicPoint = async (key: CryptoKey): Promise<JsonWebKey> => {
  const { kty, crv, x, y } = await subtle().exportKey("jwk", key);
  return { kty, crv, x, y };
};

async function sharedKey(own: CryptoKey, peer: JsonWebKey, nonce: string, usage: "encrypt" | "decrypt"): Promise<CryptoKey> {
  const peerKey = await subtle().importKey("jwk", peer, ECDH, false, []);
  const bits = await subtle().deriveBits({ name: "ECDH", public: peerKey }, own, 256);
  const material = await subtle().importKey("raw", bits, "HKDF", false, ["deriveKey"]);
  return subtle().deriveKey(
    { name: "HKDF", hash: "SHA-256", salt: new TextEncoder().encode(nonce), info: INFO },
    material,
    { name: "AES-GCM", length: 256 },
    false,
    [usage],
  );
}

const randomText = (bytes: number) => toBase64Url(globalThis.crypto.getRandomValues(new Uint8Array(bytes)).buffer);

export interface HostCaretChannelDeps {
  machineId(): string;
  /** The key pinned for a pairing, or null when this computer does not (or no longer) pair with it. */
  keyOf(pairingId: string): CryptoKey | null;
  send(message: CaretChannelMessage): void;
  /** A phone has just proved itself (or the proof was forgotten). */
  changed(): void;
}

/** The computer's side: asks for a proof, checks it, seals the caret to the phone that gave it. */
export class HostCaretChannel {
  private challenge: { nonce: string; pair: CryptoKeyPair; hostKey: JsonWebKey } | null = null;
  private opening: Promise<void> | null = null;
  private proven: { pairingId: string; key: CryptoKey } | null = null;
  private epoch = 0;
  private sending: Promise<void> = Promise.resolve();

  constructor(private readonly deps: HostCaretChannelDeps) {}

  provenPairing(): string | null {
    return this.proven?.pairingId ?? null;
  }

  /** Sends this room session's challenge (made once, sent again to a phone that asks). */
  async challengePhone(): Promise<void> {
    const epoch = this.epoch;
    if (!this.challenge) await (this.opening ??= this.makeChallenge(epoch));
    if (epoch !== this.epoch || !this.challenge) return;
    this.deps.send({
      kind: "caret_challenge",
      machineId: this.deps.machineId(),
      nonce: this.challenge.nonce,
      hostKey: this.challenge.hostKey,
    });
  }

  private async makeChallenge(epoch: number): Promise<void> {
    try {
      const pair = (await subtle().generateKey(ECDH, false, ["deriveBits"])) as CryptoKeyPair;
      const hostKey = await publicPoint(pair.publicKey);
      if (epoch === this.epoch) this.challenge = { nonce: randomText(24), pair, hostKey };
    } finally {
      if (epoch === this.epoch) this.opening = null;
    }
  }

  /** A phone's answer: taken once, only for this session's nonce, this machine and a pinned key. */
  async acceptProof(proof: Proof): Promise<boolean> {
    const challenge = this.challenge;
    const epoch = this.epoch;
    if (!challenge || proof.nonce !== challenge.nonce || proof.machineId !== this.deps.machineId()) return false;
    const pinned = this.deps.keyOf(proof.pairingId);
    if (!pinned) return false;
    const valid = await verifySignature(pinned, proof.signature, proofText(proof, challenge.hostKey)).catch(() => false);
    if (!valid || epoch !== this.epoch || this.challenge !== challenge) return false;
    let key: CryptoKey;
    try {
      key = await sharedKey(challenge.pair.privateKey, proof.phoneKey, challenge.nonce, "encrypt");
    } catch {
      return false;
    }
    if (epoch !== this.epoch || this.challenge !== challenge) return false;
    // The nonce is spent: a copy of this proof proves nothing more.
    this.challenge = null;
    this.opening = null;
    this.proven = { pairingId: proof.pairingId, key };
    this.deps.changed();
    return true;
  }

  /** Seals one caret context to the proven phone and sends it; nothing leaves without one. */
  seal(context: CaretPayload): Promise<void> {
    const proven = this.proven;
    if (!proven) return this.sending;
    const epoch = this.epoch;
    this.sending = this.sending
      .then(async () => {
        const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
        const plain = new TextEncoder().encode(JSON.stringify(context));
        const data = await subtle().encrypt(
          { name: "AES-GCM", iv, additionalData: new TextEncoder().encode(proven.pairingId) },
          proven.key,
          plain,
        );
        if (epoch !== this.epoch || this.proven !== proven) return;
        this.deps.send({ kind: "caret_sealed", pairingId: proven.pairingId, iv: toBase64Url(iv.buffer), data: toBase64Url(data) });
      })
      .catch(() => undefined);
    return this.sending;
  }

  /** The phone left, the room dropped, a pairing was revoked or the account changed. */
  forget(): void {
    this.epoch++;
    this.challenge = null;
    this.opening = null;
    const had = this.proven !== null;
    this.proven = null;
    if (had) this.deps.changed();
  }

  /** Forgets the proof when its pairing is no longer pinned. */
  recheck(): void {
    if (this.proven && !this.deps.keyOf(this.proven.pairingId)) this.forget();
  }
}

export interface PhoneCaretChannelDeps {
  /** This phone's pairing (machine and pairing id), or null. */
  session(): { machineId: string; pairingId: string } | null;
  signingKey(pairingId: string): Promise<CryptoKey | null>;
  sign(key: CryptoKey, text: string): Promise<string>;
  send(message: CaretChannelMessage): void;
}

/** The phone's side: proves itself to the computer it paired with and opens what it seals. */
export class PhoneCaretChannel {
  /** The answer to the current challenge: sent again, unchanged, when the computer asks again. */
  private answered: { nonce: string; proof: Promise<Proof | null> } | null = null;
  private opened: { pairingId: string; key: Promise<CryptoKey> } | null = null;
  private epoch = 0;

  constructor(private readonly deps: PhoneCaretChannelDeps) {}

  async answer(challenge: Challenge): Promise<void> {
    const session = this.deps.session();
    if (!session || challenge.machineId !== session.machineId) return;
    if (this.answered?.nonce !== challenge.nonce)
      this.answered = { nonce: challenge.nonce, proof: this.prove(challenge, session, this.epoch) };
    const proof = await this.answered.proof;
    if (proof) this.deps.send(proof);
  }

  private async prove(challenge: Challenge, session: { machineId: string; pairingId: string }, epoch: number): Promise<Proof | null> {
    try {
      const signingKey = await this.deps.signingKey(session.pairingId);
      if (!signingKey) return null;
      const pair = (await subtle().generateKey(ECDH, false, ["deriveBits"])) as CryptoKeyPair;
      const phoneKey = await publicPoint(pair.publicKey);
      const unsigned = { machineId: session.machineId, pairingId: session.pairingId, nonce: challenge.nonce, phoneKey };
      const signature = await this.deps.sign(signingKey, proofText(unsigned, challenge.hostKey));
      if (epoch !== this.epoch) return null;
      const key = sharedKey(pair.privateKey, challenge.hostKey, challenge.nonce, "decrypt");
      key.catch(() => undefined);
      this.opened = { pairingId: session.pairingId, key };
      return { kind: "caret_proof", ...unsigned, signature };
    } catch {
      return null;
    }
  }

  /** The caret sealed to this phone, or null for anything else (another phone's, a forgery). */
  async open(sealed: Sealed): Promise<CaretPayload | null> {
    const opened = this.opened;
    if (!opened || sealed.pairingId !== opened.pairingId) return null;
    try {
      const plain = await subtle().decrypt(
        { name: "AES-GCM", iv: fromBase64Url(sealed.iv), additionalData: new TextEncoder().encode(opened.pairingId) },
        await opened.key,
        fromBase64Url(sealed.data),
      );
      const message = parseRelayMessage({ ...(JSON.parse(new TextDecoder().decode(plain)) as object), kind: "caret_context" });
      if (message?.kind !== "caret_context") return null;
      const { kind: _kind, ...payload } = message;
      return payload;
    } catch {
      return null;
    }
  }

  /** The room dropped or the pairing changed: the next challenge is answered afresh. */
  forget(): void {
    this.epoch++;
    this.answered = null;
    this.opened = null;
  }
}
