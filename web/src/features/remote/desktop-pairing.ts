// The computer's side of a pairing. A phone asks; the computer draws the
// three numbers, sends them without saying which one it shows, and shows one.
// The phone has one guess: a wrong one closes the challenge. A right one is
// not enough either: the computer shows the short code of the key that came
// with the request, the phone shows the code of its own key, and the user
// confirms on the computer that they match. The key pinned is that key: a
// request whose key, numbers or pairing change on the way aborts, and the
// computer says so.
import { drawPairingNumbers, type PairingNumbers } from "./pairing-numbers";
import type { PairingApi, PairingChallenge } from "./pairing-api";
import { keyFingerprint } from "./remote-keys";

export const PAIRING_SYNC_MS = 1_000;

export interface DesktopPairingView {
  pairingId: string;
  machineName: string;
  correct: number;
  expiresAt: number;
  /** "showing": waiting for the phone's tap; "confirm": the phone tapped the right number; "aborted": see `notice`. */
  phase: "showing" | "confirm" | "aborted";
  fingerprint: string;
  /** Why the pairing was aborted, shown until the user closes it. */
  notice?: string;
}

export const PAIRING_REPLACED_NOTICE =
  "Une autre demande d’appareillage est arrivée pendant celle-ci : les deux sont refusées. Relancez l’appareillage depuis le téléphone.";
export const PAIRING_KEY_CHANGED_NOTICE =
  "La clé du téléphone a changé pendant l’appareillage : il est refusé. Relancez l’appareillage depuis le téléphone.";
export const PAIRING_OPTIONS_CHANGED_NOTICE =
  "Les nombres proposés au téléphone ont été modifiés : l’appareillage est refusé. Relancez-le depuis le téléphone.";

const sameKey = (a: JsonWebKey, b: JsonWebKey) => a.x === b.x && a.y === b.y && a.crv === b.crv && a.kty === b.kty;
const sameNumbers = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((value, index) => value === b[index]);

/** What the computer holds of the request it shows: the key and the numbers as they were when it was first seen. */
interface ShownRequest {
  publicKey: JsonWebKey;
  options: readonly number[];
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
  private shown: ShownRequest | null = null;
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

  private set(view: DesktopPairingView | null, shown: ShownRequest | null): void {
    this.view = view;
    this.shown = shown;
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
    const active = this.view && this.view.phase !== "aborted" ? this.view : null;
    if (!challenge || challenge.result !== null || this.now() >= challenge.expiresAt || challenge.machineId !== machineId) {
      if (active && (!challenge || challenge.pairingId === active.pairingId)) this.drop();
      return;
    }
    if (this.closed.has(challenge.pairingId)) return;
    if (active && active.pairingId !== challenge.pairingId) {
      // A second request in place of the one on screen: whoever sent it, neither is taken.
      await this.abort(PAIRING_REPLACED_NOTICE, challenge);
      return;
    }
    if (!active) {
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
        { publicKey: challenge.publicKey, options: numbers.options },
      );
      return;
    }
    const shown = this.shown!;
    if (!sameKey(challenge.publicKey, shown.publicKey)) return this.abort(PAIRING_KEY_CHANGED_NOTICE, challenge);
    if (challenge.options !== null && !sameNumbers(challenge.options, shown.options))
      return this.abort(PAIRING_OPTIONS_CHANGED_NOTICE, challenge);
    if (challenge.guess === null || active.phase === "confirm") return;
    if (challenge.guess === active.correct) {
      this.set({ ...active, phase: "confirm" }, shown);
      return;
    }
    const pairingId = active.pairingId;
    this.drop();
    await this.deps.api.postResult(machineId, pairingId, "wrong");
  }

  /** Ends the pairing on screen with a notice, and refuses the request the backend holds now. */
  private async abort(notice: string, challenge: PairingChallenge): Promise<void> {
    const view = this.view!;
    this.closed.add(view.pairingId);
    this.closed.add(challenge.pairingId);
    this.set({ ...view, phase: "aborted", notice }, null);
    await this.deps.api.postResult(this.deps.machineId(), challenge.pairingId, "refused").catch(() => undefined);
  }

  /** The user confirms on the computer: the phone's key is pinned, then the phone is told. */
  async confirm(): Promise<void> {
    const view = this.current();
    const shown = this.shown;
    if (!view || !shown || view.phase !== "confirm") return;
    this.drop();
    // The key whose code was shown, never one fetched later.
    await this.deps.pin({
      pairingId: view.pairingId,
      publicKey: shown.publicKey,
      fingerprint: view.fingerprint,
      pairedAt: new Date(this.now()).toISOString(),
    });
    await this.deps.api.postResult(this.deps.machineId(), view.pairingId, "paired");
  }

  async refuse(): Promise<void> {
    const view = this.view;
    if (!view) return;
    this.drop();
    // An aborted pairing was refused already: closing its notice sends nothing.
    if (view.phase === "aborted") return;
    await this.deps.api.cancelChallenge(this.deps.machineId()).catch(() => undefined);
  }
}
