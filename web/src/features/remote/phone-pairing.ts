// The phone's side of a pairing, and what it keeps afterwards: the machine,
// the pairing id and its signing key (non-extractable, kept in this browser).
import type { Machine, PairingApi, PairingChallenge } from "./pairing-api";
import { generatePhoneKey, keyFingerprint, signText } from "./remote-keys";
import { isApiError } from "@/shared/session";
import { signedText, type RemoteCommandKind, type UnsignedRemoteCommand } from "./remote-command";
import type { DictationMode } from "@/shared/model";

export const REMOTE_PAIRING_KEY = "tolvek.remote-pairing.v1";

export interface PhonePairingSession {
  machineId: string;
  machineName: string;
  pairingId: string;
  pairedAt: string;
}

export interface PhoneKeyStore {
  save(pairingId: string, key: CryptoKey): Promise<void>;
  load(pairingId: string): Promise<CryptoKey | null>;
  /** Drops one pairing's key; the other accounts' pairings keep theirs. */
  forget(pairingId: string): Promise<void>;
}

export interface SessionStore {
  read(): PhonePairingSession | null;
  write(session: PhonePairingSession | null): void;
}

export function parsePairingSession(value: unknown): PhonePairingSession | null {
  if (typeof value !== "object" || value === null) return null;
  const fields = value as Record<string, unknown>;
  const nonEmpty = (entry: unknown) => typeof entry === "string" && entry.trim() !== "";
  if (!nonEmpty(fields.machineId) || !nonEmpty(fields.machineName) || !nonEmpty(fields.pairingId)) return null;
  return {
    machineId: fields.machineId as string,
    machineName: fields.machineName as string,
    pairingId: fields.pairingId as string,
    pairedAt: typeof fields.pairedAt === "string" ? fields.pairedAt : new Date().toISOString(),
  };
}

/** "busy": another pairing with that machine is in progress, and is not replaced. */
export type BeginResult = "ready" | "unknown-machine" | "unavailable" | "busy";
export type PairingOutcome = "paired" | "wrong" | "expired" | "refused";

export interface PhoneChallengeView {
  machineId: string;
  machineName: string;
  expiresAt: number;
  /** Null until the computer sent its three numbers. */
  options: number[] | null;
  guess: number | null;
  /** The short code of this phone's key: the computer shows the same one before the user confirms. */
  fingerprint: string;
}

export interface PhonePairingDeps {
  api: Pick<PairingApi, "requestPairing" | "fetchChallenge" | "postGuess" | "cancelChallenge">;
  keys: PhoneKeyStore;
  sessions: SessionStore;
  generateKey?: typeof generatePhoneKey;
  now?: () => number;
}

export class PhonePairing {
  private pending: { challenge: PairingChallenge; key: CryptoKey; fingerprint: string } | null = null;
  private stored: PhonePairingSession | null;
  private outcome: PairingOutcome | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: PhonePairingDeps) {
    this.stored = deps.sessions.read();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  session(): PhonePairingSession | null {
    return this.stored;
  }

  lastOutcome(): PairingOutcome | null {
    return this.outcome;
  }

  challenge(): PhoneChallengeView | null {
    if (this.pending && this.now() >= this.pending.challenge.expiresAt) this.finish("expired");
    if (!this.pending) return null;
    const { machineId, machineName, expiresAt, options, guess } = this.pending.challenge;
    return { machineId, machineName, expiresAt, options, guess, fingerprint: this.pending.fingerprint };
  }

  private finish(outcome: PairingOutcome): void {
    this.pending = null;
    this.outcome = outcome;
    this.changed();
  }

  async begin(machine: Pick<Machine, "id">, known: Machine[]): Promise<BeginResult> {
    if (!known.some((entry) => entry.id === machine.id)) return "unknown-machine";
    try {
      const key = await (this.deps.generateKey ?? generatePhoneKey)();
      const challenge = await this.deps.api.requestPairing(machine.id, key.publicKey);
      if (!challenge) return "unavailable";
      this.pending = { challenge, key: key.privateKey, fingerprint: await keyFingerprint(key.publicKey) };
      this.outcome = null;
      this.changed();
      return "ready";
    } catch (error) {
      return isApiError(error) && error.status === 409 ? "busy" : "unavailable";
    }
  }

  /** Follows the computer: its numbers, then its decision. */
  async sync(): Promise<void> {
    const pending = this.pending;
    if (!pending) return;
    let challenge: PairingChallenge | null;
    try {
      challenge = await this.deps.api.fetchChallenge(pending.challenge.machineId);
    } catch {
      return;
    }
    if (this.pending !== pending) return;
    if (!challenge || challenge.pairingId !== pending.challenge.pairingId) return this.finish("expired");
    if (challenge.result === "paired") {
      const session: PhonePairingSession = {
        machineId: challenge.machineId,
        machineName: challenge.machineName,
        pairingId: challenge.pairingId,
        pairedAt: new Date(this.now()).toISOString(),
      };
      await this.deps.keys.save(session.pairingId, pending.key);
      // The account changed meanwhile: the pairing was the one that left's.
      if (this.pending !== pending) return;
      const replaced = this.stored;
      this.deps.sessions.write(session);
      this.stored = session;
      if (replaced && replaced.pairingId !== session.pairingId) await this.deps.keys.forget(replaced.pairingId).catch(() => undefined);
      return this.finish("paired");
    }
    if (challenge.result === "wrong" || challenge.result === "refused") return this.finish(challenge.result);
    if (challenge.options !== pending.challenge.options || challenge.guess !== pending.challenge.guess) {
      this.pending = { ...pending, challenge };
      this.changed();
    }
  }

  /** The one tap of this challenge. */
  async guess(value: number): Promise<void> {
    const pending = this.pending;
    if (!pending?.challenge.options || pending.challenge.guess !== null) return;
    this.pending = { ...pending, challenge: { ...pending.challenge, guess: value } };
    this.changed();
    try {
      await this.deps.api.postGuess(pending.challenge.machineId, pending.challenge.pairingId, value);
    } catch {
      this.finish("expired");
    }
  }

  async cancel(): Promise<void> {
    const pending = this.pending;
    this.pending = null;
    this.outcome = null;
    this.changed();
    if (pending) await this.deps.api.cancelChallenge(pending.challenge.machineId).catch(() => undefined);
  }

  async unpair(): Promise<void> {
    const stored = this.stored;
    this.stored = null;
    this.pending = null;
    this.outcome = null;
    this.deps.sessions.write(null);
    if (stored) await this.deps.keys.forget(stored.pairingId).catch(() => undefined);
    this.changed();
  }

  /**
   * Another account's storage is in use (a sign-in, a switch, a sign-out):
   * that account's own pairing is read, and a pairing still in progress,
   * begun for the account that left, is dropped.
   */
  followAccount(): void {
    this.pending = null;
    this.outcome = null;
    this.stored = this.deps.sessions.read();
    this.changed();
  }

  clearOutcome(): void {
    this.outcome = null;
    this.changed();
  }
}

// --- signed commands

export interface RemoteSenderDeps {
  api: Pick<PairingApi, "postCommand">;
  session: PhonePairingSession;
  key: CryptoKey;
  /** The last sequence number used for this pairing (kept across reloads). */
  lastSeq(): number;
  setLastSeq(seq: number): void;
  now?: () => number;
  newId?: () => string;
  /** Told of each command before it is posted, so that an answer about it is recognised. */
  sending?(id: string, kind: RemoteCommandKind): void;
}

export interface CommandFields {
  text?: string;
  level?: number;
  recordId?: string | null;
}

/**
 * Signs and posts one command; the sequence number only grows, even after a
 * lost counter. Commands are posted one after the other, in the order of
 * their numbers: one overtaken by a later one would reach the computer below
 * the number it already took, and be refused.
 */
export function createRemoteSender(deps: RemoteSenderDeps) {
  let previous: Promise<unknown> = Promise.resolve();
  return function send(kind: RemoteCommandKind, mode: DictationMode, fields: CommandFields = {}): Promise<void> {
    const turn = previous.then(() => signAndPost(deps, kind, mode, fields));
    previous = turn.catch(() => undefined);
    return turn;
  };
}

async function signAndPost(deps: RemoteSenderDeps, kind: RemoteCommandKind, mode: DictationMode, fields: CommandFields): Promise<void> {
  const now = (deps.now ?? Date.now)();
  const seq = Math.max(deps.lastSeq() + 1, now);
  deps.setLastSeq(seq);
  const command: UnsignedRemoteCommand = {
    id: (deps.newId ?? (() => globalThis.crypto.randomUUID()))(),
    machineId: deps.session.machineId,
    pairingId: deps.session.pairingId,
    seq,
    kind,
    mode,
    audioSource: "phone",
    ...(fields.text !== undefined ? { text: fields.text } : {}),
    ...(fields.level !== undefined ? { level: fields.level } : {}),
    ...(fields.recordId ? { recordId: fields.recordId } : {}),
    sentAt: now,
  };
  const signature = await signText(deps.key, signedText(command));
  deps.sending?.(command.id, kind);
  await deps.api.postCommand({ ...command, signature });
}
