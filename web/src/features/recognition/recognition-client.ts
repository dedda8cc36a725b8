// The one client of the recognition WebSocket. It streams numbered WAV chunks,
// keeps each one until the server acknowledges it (cumulatively), survives a
// dropped or silent link by reconnecting and resuming the server session, then
// stops the recording and asks for the transcription. The same socket carries
// the presence and relay frames of the account's devices.
//
// Everything runs on the page's event loop; the waits are one-shot promises
// settled by frame handlers and timers. A socket's handlers act only while it
// is the current socket, and the client forgets a socket before closing it, so
// none of its own closes looks like a lost link.
import { arrayBufferToBase64 } from "./audio-codec";
import {
  RECOGNITION_TEXTS as T,
  ReconnectCancelledError,
  ResumeRejectedError,
  wsCloseMessage,
} from "./texts";

export type RecognitionPhase = "idle" | "starting" | "recording" | "stopped" | "transcribing";
export type RecognitionMode = "voice_dictation" | "ambient_transcription" | "assistant";

export const WS_CONNECT_TIMEOUT_MS = 8_000;
export const WS_CONNECT_RETRY_DELAYS_MS = [300, 800, 1500] as const;
export const WS_RECONNECT_BACKOFF_MS = [500, 1000, 2000, 4000] as const;
export const WS_RECONNECT_BUDGET_MS = 40_000;
export const RESUME_ACK_TIMEOUT_MS = 10_000;
export const MAX_UNACKED_AUDIO_BYTES = 24 * 1024 * 1024;
export const ACK_STALL_MS = 8_000;
export const ACK_WATCHDOG_INTERVAL_MS = 1_000;
export const DRAIN_TIMEOUT_MS = 10_000;
const DRAIN_STEP_MS = 500;
export const STOP_WAIT_MS = 4_000;
export const TRANSCRIPTION_IDLE_TIMEOUT_MS = 90_000;
export const TRANSCRIPTION_MAX_MS = 600_000;
export const RESUME_FATAL_ERROR_CODES = [
  "SESSION_NOT_FOUND",
  "SESSION_CANNOT_RESUME",
  "SESSION_ACCESS_DENIED",
  "SESSION_RESUME_FAILED",
] as const;
export const TRANSCRIPTION_MODEL = "whisper-large-v3-turbo";
const NORMAL_CLOSE = 1000;

export type ConnectionStatus = "reconnecting" | "restored";

export interface RecognitionCallbacks {
  onPartial?(text: string): void;
  onError?(error: Error): void;
  onConnectionStatus?(status: ConnectionStatus): void;
  onWarning?(error: Error): void;
  onRecordingLimit?(error: Error): void;
}

export type PeerPresence =
  | { type: "peer_state"; roles: string[]; devices?: string[] }
  | { type: "peer_connected" | "peer_disconnected"; role: string; device?: string };

export interface PeerEvent {
  fromRole: string;
  payload: Record<string, unknown>;
}

export interface SessionSuperseded {
  role: string;
  reason: string;
  deviceInstance?: string;
}

export interface RecognitionConnectOptions {
  device?: string;
  session?: string;
  onPeerPresence?(presence: PeerPresence): void;
  onPeerEvent?(event: PeerEvent): void;
  onReady?(): void;
  onOpen?(): void;
  onClosed?(): void;
  onSessionSuperseded?(event: SessionSuperseded): void;
}

/** The socket calls the client makes; the browser's WebSocket has them all. */
export interface RecognitionSocket {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onclose: ((event: { code: number }) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  send(data: string): void;
  close(code?: number): void;
}

/** Where the client gets its URL, credentials and sockets (the session layer in the application). */
export interface RecognitionEnvironment {
  /** Built at each opening, so that a refreshed token is used on reconnect. */
  socketUrl(options: RecognitionConnectOptions): string;
  credentials(): { accessToken: string | null; anonId: string | null };
  ensureAnonymousSession(): Promise<unknown>;
  /** True when a new anonymous session replaced the old one. */
  renewAnonymousSession(): Promise<boolean>;
  createSocket(url: string): RecognitionSocket;
}

export interface VoiceRecognitionClientOptions {
  maxUnackedAudioBytes?: number;
  environment?: RecognitionEnvironment;
}

interface UnackedChunk {
  seq: number;
  wav: ArrayBuffer;
  sentAt?: number;
}

const OPEN = 1;

class Deferred<T> {
  readonly promise: Promise<T>;
  resolve!: (value: T) => void;
  reject!: (error: unknown) => void;
  settled = false;

  constructor() {
    this.promise = new Promise<T>((resolve, reject) => {
      this.resolve = (value) => {
        if (this.settled) return;
        this.settled = true;
        resolve(value);
      };
      this.reject = (error) => {
        if (this.settled) return;
        this.settled = true;
        reject(error);
      };
    });
    // A wait nobody awaits any more must not surface as an unhandled rejection.
    this.promise.catch(() => undefined);
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function withTimeout<T>(promise: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

const asError = (error: unknown) => (error instanceof Error ? error : new Error(String(error)));
const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === "string" ? value : "");

let defaultEnvironment: (() => RecognitionEnvironment) | null = null;

/** Installed by the recognition folder's entry with the session layer's wiring. */
export function setDefaultRecognitionEnvironment(make: () => RecognitionEnvironment): void {
  defaultEnvironment = make;
}

export class VoiceRecognitionClient {
  private readonly env: RecognitionEnvironment;
  private readonly maxUnackedBytes: number;

  private socket: RecognitionSocket | null = null;
  private callbacks: RecognitionCallbacks = {};
  private connectOptions: RecognitionConnectOptions | null = null;
  private recordingSessionId: string | null = null;
  private phase: RecognitionPhase = "idle";
  private sequenceNumber = 1;
  private unacked: UnackedChunk[] = [];
  private unackedBytes = 0;
  private lastSentSeq = 0;
  private maxSentSeq = 0;
  private sentAudioChunks = 0;
  private droppedAudioChunks = 0;
  private audioCapped = false;
  private lastAckAt = 0;
  private recordingStopSent = false;
  /** The session a stop went out for: sent again when the link comes back before its answer. */
  private stoppedSessionId: string | null = null;
  private finishing = false;
  private lastDictationRecordId: string | null = null;

  private recordingStarted: Deferred<void> | null = null;
  private recordingStopped: Deferred<void> | null = null;
  private resumeAck: { wait: Deferred<number>; kind: "start" | "resume"; sessionId: string | null } | null = null;
  private drainWaiters: Array<() => void> = [];
  private transcription: Deferred<string> | null = null;
  private reconnecting: Deferred<void> | null = null;
  private pendingOpen: Deferred<RecognitionSocket> | null = null;
  private connecting: Promise<void> | null = null;
  /** Bumped by `disconnect`: work begun before it stops at its next step. */
  private epoch = 0;

  private watchdog: ReturnType<typeof setInterval> | null = null;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  private totalTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(options: VoiceRecognitionClientOptions = {}) {
    const environment = options.environment ?? defaultEnvironment?.();
    if (!environment) throw new Error("VoiceRecognitionClient: aucun environnement de connexion");
    this.env = environment;
    this.maxUnackedBytes = options.maxUnackedAudioBytes ?? MAX_UNACKED_AUDIO_BYTES;
  }

  // --- readers

  currentPhase(): RecognitionPhase {
    return this.phase;
  }
  getRecordingSessionId(): string | null {
    return this.recordingSessionId;
  }
  getLastDictationRecordId(): string | null {
    return this.lastDictationRecordId;
  }
  getDroppedAudioChunks(): number {
    return this.droppedAudioChunks;
  }

  private isOpen(): boolean {
    return this.socket !== null && this.socket.readyState === OPEN;
  }

  // --- connecting

  async connect(callbacks: RecognitionCallbacks = {}, options: RecognitionConnectOptions = {}): Promise<void> {
    this.callbacks = callbacks;
    this.connectOptions = options;
    if (this.isOpen()) return;
    // Two callers at once share one connect series rather than racing two sockets.
    if (!this.connecting) {
      this.connecting = this.runConnect().finally(() => {
        this.connecting = null;
      });
    }
    return this.connecting;
  }

  private async runConnect(): Promise<void> {
    const epoch = this.epoch;
    let credentials = this.env.credentials();
    if (!credentials.accessToken) {
      await this.env.ensureAnonymousSession().catch(() => undefined);
      credentials = this.env.credentials();
    }
    if (!credentials.accessToken && !credentials.anonId) throw this.report(new Error(T.authMissing));
    if (await this.connectSeries(epoch)) return;
    credentials = this.env.credentials();
    if (!credentials.accessToken && credentials.anonId) {
      const renewed = await this.env.renewAnonymousSession().catch(() => false);
      if (renewed && (await this.connectSeries(epoch))) return;
    }
    throw this.report(new Error(T.unreachable));
  }

  private report(error: Error): Error {
    this.callbacks.onError?.(error);
    return error;
  }

  private async connectSeries(epoch: number): Promise<boolean> {
    for (let attempt = 0; attempt <= WS_CONNECT_RETRY_DELAYS_MS.length; attempt++) {
      if (attempt > 0) await sleep(WS_CONNECT_RETRY_DELAYS_MS[attempt - 1]!);
      if (epoch !== this.epoch) return false;
      try {
        await this.openSocket();
        return true;
      } catch {
        // next attempt
      }
    }
    return false;
  }

  private openSocket(): Promise<RecognitionSocket> {
    const ws = this.env.createSocket(this.env.socketUrl(this.connectOptions ?? {}));
    this.socket = ws;
    const opening = new Deferred<RecognitionSocket>();
    this.pendingOpen = opening;
    let opened = false;
    const fail = (message: string) => {
      clearTimeout(timer);
      opening.reject(new Error(message));
    };
    const timer = setTimeout(() => {
      if (opened) return;
      if (this.socket === ws) {
        this.socket = null;
        closeQuietly(ws);
      }
      fail(T.openTimeout);
    }, WS_CONNECT_TIMEOUT_MS);

    ws.onopen = () => {
      clearTimeout(timer);
      if (this.socket !== ws) return;
      opened = true;
      this.connectOptions?.onOpen?.();
      opening.resolve(ws);
    };
    ws.onerror = () => {
      if (!opened) fail(T.openError);
    };
    ws.onmessage = (event) => {
      if (this.socket === ws) this.receive(event.data);
    };
    ws.onclose = (event) => {
      if (this.socket !== ws) {
        if (!opened) fail(T.openClosed);
        return;
      }
      this.socket = null;
      fail(T.openClosed);
      this.resumeAck?.wait.reject(new Error(T.resumeLinkLost));
      this.connectOptions?.onClosed?.();
      if (opened) this.onUnexpectedClose(event.code);
    };
    return opening.promise.finally(() => {
      if (this.pendingOpen === opening) this.pendingOpen = null;
    });
  }

  private onUnexpectedClose(code: number): void {
    switch (this.phase) {
      case "starting":
      case "recording":
      case "stopped":
        console.warn(`[tolvek] WS dictée coupé (code ${code}) — reconnexion et reprise`);
        this.reconnect().catch(() => undefined);
        return;
      case "transcribing":
        if (this.transcription) this.transcription.reject(new Error(T.transcriptionCut));
        else this.callbacks.onError?.(new Error(T.transcriptionCut));
        return;
      case "idle":
        this.callbacks.onError?.(new Error(wsCloseMessage(code)));
    }
  }

  // --- frames

  private send(frame: Record<string, unknown>): void {
    if (!this.isOpen()) throw new Error(T.notConnected);
    this.socket!.send(JSON.stringify(frame));
  }

  private receive(data: unknown): void {
    try {
      const frame = JSON.parse(String(data));
      if (!isObject(frame)) throw new Error("not an object");
      this.dispatch(frame);
    } catch (error) {
      console.warn("WS: message illisible", error);
    }
  }

  private dispatch(frame: Record<string, unknown>): void {
    const payload = isObject(frame.data) ? frame.data : frame;
    switch (frame.type) {
      case "connection_established":
        this.connectOptions?.onReady?.();
        return;
      case "recording_started":
        return this.onRecordingStarted(typeof payload.session_id === "string" ? payload.session_id : null);
      case "recording_resumed": {
        const last = payload.last_sequence_number;
        this.resumeAck?.wait.resolve(typeof last === "number" && Number.isFinite(last) ? last : 0);
        return;
      }
      case "audio_received": {
        const acked = Number(payload.sequence_number);
        if (payload.sequence_number !== null && Number.isFinite(acked)) this.acknowledge(acked);
        return;
      }
      case "recording_stopped":
        this.recordingStopped?.resolve();
        return;
      case "transcription_started":
        this.restartIdleTimer();
        return;
      case "transcription_progress": {
        this.restartIdleTimer();
        const partial = text(payload.partial_text) || text(payload.raw_partial_text);
        if (partial) this.callbacks.onPartial?.(partial);
        return;
      }
      case "transcription_completed":
        this.lastDictationRecordId = text(payload.dictation_record_id) || null;
        this.transcription?.resolve(text(payload.processed_text) || text(payload.full_text));
        return;
      case "transcription_aborted":
        this.transcription?.resolve(text(payload.partial_text));
        return;
      case "transcription_failed": {
        if (text(payload.dictation_record_id)) this.lastDictationRecordId = text(payload.dictation_record_id);
        const partial = text(payload.partial_text);
        if (partial) this.transcription?.resolve(partial);
        else this.transcription?.reject(new Error(text(payload.error_message) || T.transcriptionFailed));
        return;
      }
      case "error":
        return this.onServerError(text(payload.code), text(payload.message));
      case "peer_state": {
        const roles = Array.isArray(frame.roles) ? frame.roles.filter((r): r is string => typeof r === "string") : [];
        const presence: PeerPresence = { type: "peer_state", roles };
        if (Array.isArray(frame.devices)) presence.devices = frame.devices.filter((d): d is string => typeof d === "string");
        this.connectOptions?.onPeerPresence?.(presence);
        return;
      }
      case "peer_connected":
      case "peer_disconnected": {
        const presence: PeerPresence = { type: frame.type, role: text(frame.role) };
        if (typeof frame.device === "string") presence.device = frame.device;
        this.connectOptions?.onPeerPresence?.(presence);
        return;
      }
      case "peer_event":
        this.connectOptions?.onPeerEvent?.({
          fromRole: text(frame.from_role),
          payload: isObject(frame.payload) ? frame.payload : {},
        });
        return;
      case "session_superseded": {
        const event: SessionSuperseded = { role: text(payload.role), reason: text(payload.reason) || T.superseded };
        if (typeof payload.device_instance === "string") event.deviceInstance = payload.device_instance;
        this.connectOptions?.onSessionSuperseded?.(event);
        this.callbacks.onError?.(new Error(event.reason));
        return;
      }
    }
  }

  private onRecordingStarted(sessionId: string | null): void {
    const resume = this.resumeAck;
    if (resume?.kind === "resume" && sessionId !== resume.sessionId) {
      // The server opened a new session instead of resuming ours: the audio
      // already acknowledged lives in the old one, so carrying on would split
      // the dictation silently.
      console.warn("[tolvek] reprise refusée par le serveur (nouvelle session)");
      resume.wait.reject(new ResumeRejectedError());
      return;
    }
    this.recordingSessionId = sessionId;
    if (this.phase === "starting") this.phase = "recording";
    this.recordingStarted?.resolve();
    resume?.wait.resolve(0);
    this.pump();
  }

  private onServerError(code: string, message: string): void {
    if (this.resumeAck && (RESUME_FATAL_ERROR_CODES as readonly string[]).includes(code)) {
      console.warn(`[tolvek] reprise refusée par le serveur (${code})`);
      this.resumeAck.wait.reject(new ResumeRejectedError(code));
      return;
    }
    this.callbacks.onError?.(new Error(message || T.serverError));
  }

  // --- recording

  async startRecording(_language?: string): Promise<void> {
    if (!this.isOpen()) throw new Error(T.notConnected);
    this.recordingStarted?.reject(new Error(T.discarded));
    this.recordingSessionId = null;
    this.sequenceNumber = 1;
    this.sentAudioChunks = 0;
    this.droppedAudioChunks = 0;
    this.lastSentSeq = 0;
    this.maxSentSeq = 0;
    this.clearQueue();
    this.audioCapped = false;
    this.recordingStopSent = false;
    this.stoppedSessionId = null;
    this.finishing = false;
    this.phase = "starting";
    this.lastAckAt = Date.now();
    this.startWatchdog();
    const started = new Deferred<void>();
    this.recordingStarted = started;
    this.send({ type: "start_recording", data: { format: "wav", sample_rate: 16000, channels: 1, bit_depth: 16 } });
    return started.promise;
  }

  sendAudio(wav: ArrayBuffer): void {
    if (this.phase !== "starting" && this.phase !== "recording") return;
    if (this.audioCapped || this.unackedBytes + wav.byteLength > this.maxUnackedBytes) {
      this.droppedAudioChunks += 1;
      if (!this.audioCapped) {
        this.audioCapped = true;
        console.warn(
          `[tolvek] tampon audio plein (${this.unackedBytes} o, ${this.unacked.length} frame(s) en attente) — enregistrement arrêté`,
        );
        const error = new Error(T.recordingLimit);
        if (this.callbacks.onRecordingLimit) this.callbacks.onRecordingLimit(error);
        else this.callbacks.onWarning?.(error);
      }
      return;
    }
    this.unacked.push({ seq: this.sequenceNumber, wav });
    this.unackedBytes += wav.byteLength;
    this.sequenceNumber += 1;
    this.pump();
  }

  private pump(): void {
    if (!this.recordingSessionId || this.reconnecting || !this.isOpen()) return;
    for (const chunk of [...this.unacked]) {
      if (chunk.seq <= this.lastSentSeq) continue;
      const now = Date.now();
      // Encoded at each send: the queue holds raw bytes only.
      const frame = {
        type: "send_audio",
        session_id: this.recordingSessionId,
        sequence_number: chunk.seq,
        timestamp_ms: now,
        audio_data: arrayBufferToBase64(chunk.wav),
      };
      this.lastSentSeq = chunk.seq;
      chunk.sentAt = now;
      if (chunk.seq > this.maxSentSeq) {
        this.maxSentSeq = chunk.seq;
        this.sentAudioChunks += 1;
      }
      this.send(frame);
    }
  }

  private acknowledge(upTo: number): void {
    this.lastAckAt = Date.now();
    // Nothing above what went out can have been received: a larger number
    // would release chunks the server never saw.
    const acked = Math.min(upTo, this.maxSentSeq);
    let drop = 0;
    while (drop < this.unacked.length && this.unacked[drop]!.seq <= acked) {
      this.unackedBytes -= this.unacked[drop]!.wav.byteLength;
      drop += 1;
    }
    if (drop > 0) this.unacked.splice(0, drop);
    if (this.unacked.length === 0) this.wakeDrain();
  }

  private clearQueue(): void {
    this.unacked = [];
    this.unackedBytes = 0;
    this.wakeDrain();
  }

  private wakeDrain(): void {
    for (const wake of this.drainWaiters.splice(0)) wake();
  }

  // --- acknowledgement watchdog

  private startWatchdog(): void {
    this.stopWatchdog();
    this.watchdog = setInterval(() => this.checkAcknowledgements(), ACK_WATCHDOG_INTERVAL_MS);
  }

  private stopWatchdog(): void {
    if (this.watchdog !== null) clearInterval(this.watchdog);
    this.watchdog = null;
  }

  private checkAcknowledgements(): void {
    if (this.phase === "idle" || this.phase === "transcribing") {
      this.stopWatchdog();
      return;
    }
    if (this.reconnecting || !this.isOpen()) return;
    const oldest = this.unacked[0];
    if (!oldest || oldest.sentAt === undefined) return;
    const now = Date.now();
    if (now - oldest.sentAt < ACK_STALL_MS || now - this.lastAckAt < ACK_STALL_MS) return;
    console.warn(
      `[tolvek] aucun accusé serveur depuis ${Math.round((now - this.lastAckAt) / 1000)} s (${this.unacked.length} frame(s) en attente) — lien tenu pour mort, reconnexion`,
    );
    const dead = this.socket!;
    this.socket = null;
    closeQuietly(dead);
    this.connectOptions?.onClosed?.();
    this.reconnect().catch(() => undefined);
  }

  // --- reconnect and resume

  private reconnect(): Promise<void> {
    if (this.reconnecting) return this.reconnecting.promise;
    const wait = new Deferred<void>();
    this.reconnecting = wait;
    const epoch = this.epoch;
    this.runReconnect(epoch).then(
      () => {
        if (this.reconnecting === wait) this.reconnecting = null;
        if (epoch === this.epoch) {
          console.info("[tolvek] WS dictée rétabli — session reprise, audio en attente renvoyé");
          this.callbacks.onConnectionStatus?.("restored");
          this.pump();
        }
        wait.resolve();
      },
      (error: unknown) => {
        if (this.reconnecting === wait) this.reconnecting = null;
        if (!(error instanceof ReconnectCancelledError) && epoch === this.epoch) this.abortAfterLinkLoss(asError(error));
        wait.reject(error);
      },
    );
    return wait.promise;
  }

  private async runReconnect(epoch: number): Promise<void> {
    this.lastSentSeq = 0;
    this.callbacks.onConnectionStatus?.("reconnecting");
    const began = Date.now();
    const ended = () => epoch !== this.epoch || this.phase === "idle" || this.phase === "transcribing";
    for (let attempt = 0; ; attempt++) {
      const delay = WS_RECONNECT_BACKOFF_MS[Math.min(attempt, WS_RECONNECT_BACKOFF_MS.length - 1)]!;
      if (Date.now() - began + delay > WS_RECONNECT_BUDGET_MS) throw new Error(T.reconnectBudget);
      await sleep(delay);
      if (ended()) throw new ReconnectCancelledError();
      try {
        await this.openSocket();
      } catch {
        continue;
      }
      if (epoch !== this.epoch || this.phase === "idle") {
        this.closeCurrentQuietly();
        throw new ReconnectCancelledError();
      }
      try {
        await this.restoreSession();
        return;
      } catch (error) {
        if (error instanceof ResumeRejectedError) throw error;
        this.closeCurrentQuietly();
      }
    }
  }

  private async restoreSession(): Promise<void> {
    if (this.phase === "stopped") {
      // The stop went out on the lost link; its answer may not have. The
      // server answers a repeated stop again, so the finish gets its reply.
      const session = this.stoppedSessionId ?? this.recordingSessionId;
      if (this.recordingStopSent && session && this.recordingStopped && !this.recordingStopped.settled) {
        this.send({ type: "stop_recording", data: { session_id: session } });
      }
      return;
    }
    const wait = new Deferred<number>();
    if (this.phase === "starting" || !this.recordingSessionId) {
      this.resumeAck = { wait, kind: "start", sessionId: null };
      this.send({ type: "start_recording", data: { format: "wav", sample_rate: 16000, channels: 1, bit_depth: 16 } });
    } else {
      this.resumeAck = { wait, kind: "resume", sessionId: this.recordingSessionId };
      this.send({ type: "resume_recording", session_id: this.recordingSessionId });
    }
    try {
      const acknowledged = await withTimeout(wait.promise, RESUME_ACK_TIMEOUT_MS, T.resumeNoAck);
      this.acknowledge(acknowledged);
      this.lastSentSeq = 0;
      for (const chunk of this.unacked) chunk.sentAt = undefined;
    } finally {
      if (this.resumeAck?.wait === wait) this.resumeAck = null;
    }
  }

  private abortAfterLinkLoss(error: Error): void {
    console.error("[tolvek] reprise de la dictée impossible", error.message);
    const wasStarting = this.phase === "starting";
    this.phase = "idle";
    this.stopWatchdog();
    this.clearQueue();
    this.recordingStarted?.reject(error);
    this.recordingStopped?.reject(error);
    if (!wasStarting && !this.finishing) this.callbacks.onError?.(error);
  }

  private closeCurrentQuietly(): void {
    const ws = this.socket;
    this.socket = null;
    if (ws) closeQuietly(ws);
  }

  /** Waits for a reconnect in flight, then fails unless the socket is open. */
  async awaitLink(): Promise<void> {
    if (this.reconnecting) await this.reconnecting.promise;
    if (!this.isOpen()) throw new Error(T.notConnected);
  }

  // --- stop and transcription

  private async drain(): Promise<void> {
    const deadline = Date.now() + DRAIN_TIMEOUT_MS;
    while (this.unacked.length > 0) {
      if (this.reconnecting) {
        await this.reconnecting.promise;
        continue;
      }
      const remaining = deadline - Date.now();
      if (remaining <= 0) {
        console.warn(`[tolvek] ${this.unacked.length} frame(s) sans accusé serveur à l’arrêt`);
        return;
      }
      await new Promise<void>((resolve) => {
        const timer = setTimeout(done, Math.min(remaining, DRAIN_STEP_MS));
        function done() {
          clearTimeout(timer);
          resolve();
        }
        this.drainWaiters.push(done);
      });
    }
  }

  private async sendStop(sessionId: string): Promise<void> {
    const stopped = new Deferred<void>();
    this.recordingStopped = stopped;
    this.stoppedSessionId = sessionId;
    this.send({ type: "stop_recording", data: { session_id: sessionId } });
    this.recordingStopSent = true;
    await withTimeout(stopped.promise, STOP_WAIT_MS, "recording_stopped").catch(() => undefined);
  }

  async finishAndTranscribe(mode: RecognitionMode): Promise<string> {
    this.finishing = true;
    try {
      await this.awaitLink();
      if (!this.recordingSessionId) throw new Error(T.noSession);
      await this.drain();
      if (!this.recordingSessionId) throw new Error(T.noSession);
      if (!this.isOpen()) throw new Error(T.notConnected);
      const sessionId = this.recordingSessionId;
      this.phase = "stopped";
      await this.sendStop(sessionId);
      if (this.sentAudioChunks === 0) {
        this.phase = "idle";
        throw new Error(T.noSound);
      }
      await this.awaitLink();
      return await this.requestTranscription(mode, sessionId);
    } finally {
      this.finishing = false;
    }
  }

  async retryTranscription(mode: RecognitionMode, recordingSessionId?: string): Promise<string> {
    const sessionId = recordingSessionId ?? this.recordingSessionId;
    if (!sessionId) throw new Error(T.nothingToTranscribe);
    if (this.reconnecting) await this.reconnecting.promise.catch(() => undefined);
    if (!this.isOpen()) await this.connect(this.callbacks, this.connectOptions ?? {});
    if (!this.isOpen()) throw new Error(T.notConnected);
    if (!this.recordingStopSent) {
      this.phase = "stopped";
      await this.sendStop(sessionId);
    }
    return this.requestTranscription(mode, sessionId);
  }

  private requestTranscription(mode: RecognitionMode, sessionId: string): Promise<string> {
    if (!this.isOpen()) throw new Error(T.notConnected);
    this.phase = "transcribing";
    this.stopWatchdog();
    const transcription = new Deferred<string>();
    this.transcription = transcription;
    this.lastDictationRecordId = null;
    this.clearTranscriptionTimers();
    this.totalTimer = setTimeout(() => transcription.reject(new Error(T.transcriptionTooLong)), TRANSCRIPTION_MAX_MS);
    this.restartIdleTimer();
    this.send({ type: "start_transcription", recording_session_id: sessionId, model: TRANSCRIPTION_MODEL, mode });
    const settle = () => {
      if (this.transcription !== transcription) return;
      this.clearTranscriptionTimers();
      this.transcription = null;
      this.phase = "idle";
    };
    return transcription.promise.finally(settle);
  }

  private restartIdleTimer(): void {
    const transcription = this.transcription;
    if (!transcription) return;
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => transcription.reject(new Error(T.transcriptionSilent)), TRANSCRIPTION_IDLE_TIMEOUT_MS);
  }

  private clearTranscriptionTimers(): void {
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    if (this.totalTimer !== null) clearTimeout(this.totalTimer);
    this.idleTimer = null;
    this.totalTimer = null;
  }

  async discardRecording(): Promise<void> {
    const sessionId = this.recordingSessionId;
    this.recordingSessionId = null;
    this.phase = "idle";
    this.stopWatchdog();
    this.clearQueue();
    this.recordingStarted?.reject(new Error(T.discarded));
    if (!sessionId || !this.isOpen()) return;
    try {
      await this.sendStop(sessionId);
    } catch (error) {
      console.warn("[tolvek] abandon d’enregistrement KO (sans conséquence)", error);
    }
  }

  /**
   * Forgets everything. Every wait still pending is settled with an error, so
   * no caller hangs on a socket that is gone.
   */
  disconnect(): void {
    const ws = this.socket;
    this.socket = null;
    this.epoch += 1;
    this.recordingSessionId = null;
    const gone = new Error(T.disconnected);
    this.pendingOpen?.reject(gone);
    this.recordingStarted?.reject(gone);
    this.recordingStopped?.reject(gone);
    this.resumeAck?.wait.reject(gone);
    this.transcription?.reject(gone);
    this.reconnecting?.reject(new ReconnectCancelledError());
    this.recordingStarted = null;
    this.recordingStopped = null;
    this.resumeAck = null;
    this.transcription = null;
    this.reconnecting = null;
    this.phase = "idle";
    this.stopWatchdog();
    this.sequenceNumber = 1;
    this.clearQueue();
    this.clearTranscriptionTimers();
    if (ws) closeQuietly(ws);
  }

  sendRelay(message: Record<string, unknown>): void {
    if (!this.isOpen()) return;
    this.send({ ...message, type: "relay" });
  }
}

function closeQuietly(ws: RecognitionSocket): void {
  try {
    ws.close(NORMAL_CLOSE);
  } catch {
    // already closing
  }
}
