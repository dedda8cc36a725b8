// The computer's side of a pairing. A phone asks; the computer draws the
// three numbers, sends them without saying which one it shows, and shows one.
// The phone has one guess: a wrong one closes the challenge. A right one is
// not enough either: the user confirms on the computer before the phone's
// key is pinned.
import { drawPairingNumbers, type PairingNumbers } from "./pairing-numbers";
import type { PairingApi, PairingChallenge } from "./pairing-api";
import { keyFingerprint } from "./remote-keys";

export const PAIRING_SYNC_MS = 1_000;

export interface DesktopPairingView {
  pairingId: string;
  machineName: string;
  correct: number;
  expiresAt: number;
  /** "showing": waiting for the phone's tap; "confirm": the phone tapped the right number. */
  phase: "showing" | "confirm";
  fingerprint: string;
}

export interface DesktopPairingDeps {
  api: Pick<PairingApi, "fetchChallenge" | "postOptions" | "postResult" | "cancelChallenge">;
  machineId(): string;
  pin(phone: { pairingId: string; publicKey: JsonWebKey; fingerprint: string; pairedAt: string }): Promise<void>;
  draw?: () => PairingNumbers;
  now?: () => number;
}

export class DesktopPairing {
  private view: DesktopPairingView | null = null;
  private challenge: PairingChallenge | null = null;
  /** Pairing ids already decided here: a late copy of one is never shown again. */
  private readonly closed = new Set<string>();
  private syncing = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: DesktopPairingDeps) {}

  current(): DesktopPairingView | null {
    if (this.view && this.now() >= this.view.expiresAt) this.drop();
    return this.view;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  private set(view: DesktopPairingView | null, challenge: PairingChallenge | null): void {
    this.view = view;
    this.challenge = challenge;
    for (const listener of [...this.listeners]) listener();
  }

  private drop(): void {
    if (this.view) this.closed.add(this.view.pairingId);
    this.set(null, null);
  }

  /** Looks for a phone's request or tap; never two at once. */
  async sync(): Promise<void> {
    if (this.syncing) return;
    this.syncing = true;
    try {
      await this.syncOnce();
    } catch {
      // The next tick tries again; what is on screen stays.
    } finally {
      this.syncing = false;
    }
  }

  private async syncOnce(): Promise<void> {
    const machineId = this.deps.machineId();
    const challenge = await this.deps.api.fetchChallenge(machineId);
    if (!challenge || challenge.result !== null || this.now() >= challenge.expiresAt || challenge.machineId !== machineId) {
      if (this.view && (!challenge || challenge.pairingId === this.view.pairingId)) this.drop();
      return;
    }
    if (this.closed.has(challenge.pairingId)) return;
    if (!this.view || this.view.pairingId !== challenge.pairingId) {
      // Numbers drawn by someone else (or already sent) are never taken as ours.
      if (challenge.options !== null) return;
      const numbers = (this.deps.draw ?? drawPairingNumbers)();
      await this.deps.api.postOptions(machineId, challenge.pairingId, numbers.options);
      this.set(
        {
          pairingId: challenge.pairingId,
          machineName: challenge.machineName,
          correct: numbers.correct,
          expiresAt: challenge.expiresAt,
          phase: "showing",
          fingerprint: await keyFingerprint(challenge.publicKey),
        },
        challenge,
      );
      return;
    }
    if (challenge.guess === null || this.view.phase === "confirm") return;
    if (challenge.guess === this.view.correct) {
      this.set({ ...this.view, phase: "confirm" }, challenge);
      return;
    }
    const pairingId = this.view.pairingId;
    this.drop();
    await this.deps.api.postResult(machineId, pairingId, "wrong");
  }

  /** The user confirms on the computer: the phone's key is pinned, then the phone is told. */
  async confirm(): Promise<void> {
    const view = this.current();
    const challenge = this.challenge;
    if (!view || !challenge || view.phase !== "confirm") return;
    this.drop();
    await this.deps.pin({ pairingId: view.pairingId, publicKey: challenge.publicKey, fingerprint: view.fingerprint, pairedAt: new Date(this.now()).toISOString() });
    await this.deps.api.postResult(this.deps.machineId(), view.pairingId, "paired");
  }

  async refuse(): Promise<void> {
    const view = this.view;
    if (!view) return;
    this.drop();
    await this.deps.api.cancelChallenge(this.deps.machineId()).catch(() => undefined);
  }
}
