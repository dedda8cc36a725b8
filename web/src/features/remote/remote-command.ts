// The commands a paired phone leaves in this computer's mailbox, how they
// are checked and what the computer does for each. A command is taken only
// when the phone that sent it holds the key this computer pinned at pairing:
// the signature covers every field that changes what is done, the sequence
// number only grows, a command id is taken once, the machine id is this
// installation's, and a command is taken only within a minute of the time
// the phone signed into it, by this computer's own clock: a command held back
// and posted again later gets a fresh reception stamp from the backend, never
// a fresh signed time.
import type { DictationMode } from "@/shared/model";

export const REMOTE_DRAIN_MS = 300;
export const REMOTE_COMMAND_MAX_AGE_MS = 60_000;
/** How far the phone's signed time may be from this computer's clock, either way. */
export const REMOTE_CLOCK_SKEW_MS = 60_000;
export const REMOTE_SESSION_IDLE_MS = 30_000;

export type RemoteCommandKind = "start" | "partial" | "stop";

export interface RemoteCommand {
  id: string;
  machineId: string;
  pairingId: string;
  seq: number;
  kind: RemoteCommandKind;
  mode: DictationMode;
  audioSource: "phone";
  text?: string;
  level?: number;
  recordId?: string;
  sentAt: number;
  /** ECDSA P-256 / SHA-256 signature over `signedText`, base64url. */
  signature: string;
  /** Stamped by the backend when the command reached the mailbox. */
  receivedAt: number;
}

export type UnsignedRemoteCommand = Omit<RemoteCommand, "signature" | "receivedAt">;

const KINDS = new Set(["start", "partial", "stop"]);
const MODES = new Set(["dictation", "assistant", "consultation"]);

const trimmedText = (value: unknown) => (typeof value === "string" && value.trim() !== "" ? value.trim() : null);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function parseRemoteCommand(value: unknown): RemoteCommand | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const fields = value as Record<string, unknown>;
  const id = trimmedText(fields.id);
  const machineId = trimmedText(fields.machineId);
  const pairingId = trimmedText(fields.pairingId);
  const signature = trimmedText(fields.signature);
  if (!id || !machineId || !pairingId || !signature) return null;
  if (typeof fields.kind !== "string" || !KINDS.has(fields.kind)) return null;
  if (typeof fields.mode !== "string" || !MODES.has(fields.mode)) return null;
  if (fields.audioSource !== "phone") return null;
  if (!finite(fields.sentAt) || !finite(fields.receivedAt)) return null;
  if (!Number.isSafeInteger(fields.seq) || (fields.seq as number) < 1) return null;
  if (fields.text !== undefined && typeof fields.text !== "string") return null;
  if (fields.level !== undefined && !finite(fields.level)) return null;
  const recordId = fields.recordId === undefined || fields.recordId === null ? undefined : trimmedText(fields.recordId);
  if (recordId === null) return null;
  return {
    id,
    machineId,
    pairingId,
    seq: fields.seq as number,
    kind: fields.kind as RemoteCommandKind,
    mode: fields.mode as DictationMode,
    audioSource: "phone",
    ...(typeof fields.text === "string" ? { text: fields.text } : {}),
    ...(finite(fields.level) ? { level: fields.level } : {}),
    ...(recordId ? { recordId } : {}),
    sentAt: fields.sentAt as number,
    signature,
    receivedAt: fields.receivedAt as number,
  };
}

/**
 * The exact text the phone signs and the computer checks. The microphone
 * level is signed too, but only on the commands that carry one, so that a
 * command without it reads as it always did.
 */
export function signedText(command: UnsignedRemoteCommand): string {
  return JSON.stringify([
    "tolvek-remote-v1",
    command.machineId,
    command.pairingId,
    command.seq,
    command.id,
    command.kind,
    command.mode,
    command.text ?? "",
    command.recordId ?? "",
    command.sentAt,
    ...(command.level !== undefined ? [command.level] : []),
  ]);
}

export type CommandRefusal =
  "unknown-pairing" | "bad-signature" | "stale-sequence" | "replayed" | "foreign-machine" | "too-old" | "clock-skew";

export interface PinnedKeyLookup {
  /** The public key pinned for that pairing, or null when it is not (or no longer) paired. */
  keyOf(pairingId: string): CryptoKey | null;
  lastSeq(pairingId: string): number;
  setLastSeq(pairingId: string, seq: number): void;
}

export interface CommandCheckDeps {
  machineId: string;
  pairings: PinnedKeyLookup;
  verify(key: CryptoKey, signature: string, text: string): Promise<boolean>;
  /** This computer's clock, against which the signed `sentAt` is checked. */
  now(): number;
}

const SEEN_IDS_KEPT = 500;

/** Checks commands one after another; what was accepted is remembered (sequence, id). */
export function createCommandChecker(deps: CommandCheckDeps) {
  const seen: string[] = [];
  return async function check(command: RemoteCommand, backendNow: number): Promise<CommandRefusal | null> {
    if (command.machineId !== deps.machineId) return "foreign-machine";
    const key = deps.pairings.keyOf(command.pairingId);
    if (!key) return "unknown-pairing";
    if (backendNow - command.receivedAt > REMOTE_COMMAND_MAX_AGE_MS) return "too-old";
    if (seen.includes(command.id)) return "replayed";
    if (!(await deps.verify(key, command.signature, signedText(command)).catch(() => false))) return "bad-signature";
    if (Math.abs(deps.now() - command.sentAt) > REMOTE_CLOCK_SKEW_MS) return "clock-skew";
    if (command.seq <= deps.pairings.lastSeq(command.pairingId)) return "stale-sequence";
    deps.pairings.setLastSeq(command.pairingId, command.seq);
    seen.push(command.id);
    if (seen.length > SEEN_IDS_KEPT) seen.shift();
    return null;
  };
}

// --- planning

export type RemoteSurface = "in-app" | "out-of-app";

export interface RemoteSession {
  mode: DictationMode;
  surface: RemoteSurface;
  audioSource: "phone";
}

export type RemoteAction =
  | { type: "start-session"; mode: DictationMode; surface: RemoteSurface; audioSource: "phone"; skipLocalMic: true }
  | { type: "show-overlay"; mode: DictationMode }
  | { type: "hide-overlay" }
  | { type: "show-ambient-widget"; badge: "phone" }
  | { type: "hide-ambient-widget" }
  | { type: "apply-partial"; text: string; level?: number }
  | { type: "paste"; text: string }
  | { type: "finish-in-app"; text: string; mode: DictationMode; recordId?: string }
  | { type: "stop-session" };

export interface RemotePlan {
  actions: RemoteAction[];
  session: RemoteSession | null;
}

export interface PlanContext {
  focused: boolean;
  session: RemoteSession | null;
  /** A dictation of this computer's own runs: a phone's start must not take over from it. */
  localDictationBusy?: boolean;
}

export function planRemoteCommand(
  command: Pick<RemoteCommand, "kind" | "mode" | "audioSource" | "text" | "level" | "recordId">,
  context: PlanContext,
): RemotePlan {
  const { session } = context;
  if (command.audioSource !== "phone") return { actions: [], session };
  if (command.kind === "start") {
    if (session || context.localDictationBusy) return { actions: [], session };
    const surface: RemoteSurface = context.focused ? "in-app" : "out-of-app";
    const actions: RemoteAction[] = [{ type: "start-session", mode: command.mode, surface, audioSource: "phone", skipLocalMic: true }];
    if (command.mode === "consultation") actions.push({ type: "show-ambient-widget", badge: "phone" });
    else if (surface === "out-of-app") actions.push({ type: "show-overlay", mode: command.mode });
    return { actions, session: { mode: command.mode, surface, audioSource: "phone" } };
  }
  if (!session) return { actions: [], session: null };
  if (command.kind === "partial") {
    return {
      actions: [{ type: "apply-partial", text: command.text ?? "", ...(command.level !== undefined ? { level: command.level } : {}) }],
      session,
    };
  }
  const text = command.text ?? "";
  const actions: RemoteAction[] = [];
  if (session.surface === "out-of-app" && session.mode !== "consultation") {
    if (text.trim() !== "") actions.push({ type: "paste", text });
    actions.push({ type: "hide-overlay" });
  } else {
    actions.push({ type: "finish-in-app", text, mode: session.mode, ...(command.recordId ? { recordId: command.recordId } : {}) });
  }
  if (session.mode === "consultation") actions.push({ type: "hide-ambient-widget" });
  actions.push({ type: "stop-session" });
  return { actions, session: null };
}

/** What ends a remote session that heard nothing for too long: nothing is pasted. */
export function abandonActions(session: RemoteSession): RemoteAction[] {
  const actions: RemoteAction[] = [];
  if (session.mode === "consultation") actions.push({ type: "hide-ambient-widget" });
  else if (session.surface === "out-of-app") actions.push({ type: "hide-overlay" });
  actions.push({ type: "stop-session" });
  return actions;
}
