// The one client of the recognition WebSocket. It streams numbered WAV chunks,
// keeps each one until the server acknowledges it (cumulatively), survives a
// dropped or silent link by reconnecting and resuming the server session, then
// stops the recording and asks for the transcription. The same socket carries
// the presence and relay frames of the account's devices.
//
// This class holds the recording's phase and its waits, and composes the
// pieces around it: the link (sockets and reconnects), the queue of
// unacknowledged chunks, the reading of frames, the resume of the server
// session and the transcription request. Everything runs on the page's event
// loop; the waits are one-shot promises settled by frame handlers and timers.
import { withTimeout } from "@/shared/lib";
import { arrayBufferToBase64 } from "./audio-codec";
import { MAX_UNACKED_AUDIO_BYTES, UnackedChunkQueue } from "./chunk-queue";
import {
  handleFrame,
  startRecordingFrame,
  stopRecordingFrame,
  type OutgoingFrame,
  type RecognitionFrameHandlers,
} from "./recognition-frames";
import { RecognitionLink, WS_CONNECT_TIMEOUT_MS, type RecognitionConnectOptions, type RecognitionEnvironment } from "./recognition-link";
import { SessionResume } from "./session-resume";
import { RECOGNITION_TEXTS as T, wsCloseMessage } from "./texts";
import { TranscriptionRequests, type RecognitionMode } from "./transcription-request";
import { Deferred } from "./waits";

export {
  WS_CONNECT_TIMEOUT_MS,
  WS_CONNECT_RETRY_DELAYS_MS,
  WS_RECONNECT_BACKOFF_MS,
  WS_RECONNECT_BUDGET_MS,
  type RecognitionConnectOptions,
  type RecognitionEnvironment,
  type RecognitionSocket,
} from "./recognition-link";
export { MAX_UNACKED_AUDIO_BYTES, ACK_STALL_MS, DRAIN_TIMEOUT_MS } from "./chunk-queue";
export { RESUME_ACK_TIMEOUT_MS, RESUME_FATAL_ERROR_CODES } from "./session-resume";
export { TRANSCRIPTION_IDLE_TIMEOUT_MS, TRANSCRIPTION_MAX_MS, TRANSCRIPTION_MODEL, type RecognitionMode } from "./transcription-request";
export type { PeerPresence, PeerEvent, SessionSuperseded } from "./recognition-frames";

export type RecognitionPhase = "idle" | "starting" | "recording" | "stopped" | "transcribing";

export const ACK_WATCHDOG_INTERVAL_MS = 1_000;
export const STOP_WAIT_MS = 4_000;

export type ConnectionStatus = "reconnecting" | "restored";

export interface RecognitionCallbacks {
  onPartial?(text: string): void;
  onError?(error: Error): void;
  onConnectionStatus?(status: ConnectionStatus): void;
  onWarning?(error: Error): void;
  onRecordingLimit?(error: Error): void;
}

export interface VoiceRecognitionClientOptions {
  maxUnackedAudioBytes?: number;
  environment?: RecognitionEnvironment;
}

let defaultEnvironment: (() => RecognitionEnvironment) | null = null;

/** Installed by the recognition folder's entry with the session layer's wiring. */
export function setDefaultRecognitionEnvironment(make: () => RecognitionEnvironment): void {
  defaultEnvironment = make;
}

export class VoiceRecognitionClient {
  private readonly link: RecognitionLink;
  private readonly queue: UnackedChunkQueue;
  private readonly resume = new SessionResume();
  private readonly transcriptions = new TranscriptionRequests();

  private callbacks: RecognitionCallbacks = {};
  private connectOptions: RecognitionConnectOptions | null = null;
  private recordingSessionId: string | null = null;
  private phase: RecognitionPhase = "idle";
  private recordingStopSent = false;
  /** The session a stop went out for: sent again when the link comes back before its answer. */
  private stoppedSessionId: string | null = null;
  private finishing = false;
  /** A recording was started and not yet finished or discarded: one finish per start. */
  private finishable = false;

  private recordingStarted: Deferred<void> | null = null;
  private recordingStopped: Deferred<void> | null = null;
  private watchdog: ReturnType<typeof setInterval> | null = null;

  constructor(options: VoiceRecognitionClientOptions = {}) {
    const environment = options.environment ?? defaultEnvironment?.();
    if (!environment) throw new Error("VoiceRecognitionClient: aucun environnement de connexion");
    this.queue = new UnackedChunkQueue(options.maxUnackedAudioBytes ?? MAX_UNACKED_AUDIO_BYTES);
    this.link = new RecognitionLink(environment, {
      connectOptions: () => this.connectOptions ?? {},
      report: (error) => this.callbacks.onError?.(error),
      receive: (data) => handleFrame(data, this.frameHandlers),
      socketLost: () => this.resume.linkLost(),
      unexpectedClose: (code) => this.onUnexpectedClose(code),
      reconnectStarted: () => {
        this.queue.rewind();
        this.callbacks.onConnectionStatus?.("reconnecting");
      },
      recordingOver: () => this.phase === "idle" || this.phase === "transcribing",
      recordingIdle: () => this.phase === "idle",
      restoreSession: () => this.restoreSession(),
      reconnected: () => {
        this.callbacks.onConnectionStatus?.("restored");
        this.pump();
      },
      reconnectFailed: (error) => this.abortAfterLinkLoss(error),
    });
  }

  // --- readers

  currentPhase(): RecognitionPhase {
    return this.phase;
  }
  getRecordingSessionId(): string | null {
    return this.recordingSessionId;
  }
  getLastDictationRecordId(): string | null {
    return this.transcriptions.lastDictationRecordId();
  }
  /** The last transcription's text is only the part the server managed: its end may be missing. */
  lastTranscriptionIncomplete(): boolean {
    return this.transcriptions.lastTranscriptionIncomplete();
  }
  getDroppedAudioChunks(): number {
    return this.queue.droppedCount;
  }

  private isOpen(): boolean {
    return this.link.isOpen();
  }

  private send(frame: OutgoingFrame): void {
    this.link.send(frame);
  }

  // --- connecting

  async connect(callbacks: RecognitionCallbacks = {}, options: RecognitionConnectOptions = {}): Promise<void> {
    this.callbacks = callbacks;
    this.connectOptions = options;
    return this.link.connect();
  }

  private onUnexpectedClose(code: number): void {
    switch (this.phase) {
      case "starting":
      case "recording":
      case "stopped":
        console.warn(`[tolvek] WS dictée coupé (code ${code}) — reconnexion et reprise`);
        this.link.reconnect().catch(() => undefined);
        return;
      case "transcribing": {
        const error = new Error(T.transcriptionCut);
        if (!this.transcriptions.fail(error)) this.callbacks.onError?.(error);
        return;
      }
      case "idle":
        this.callbacks.onError?.(new Error(wsCloseMessage(code)));
    }
  }

  // --- frames

  private readonly frameHandlers: RecognitionFrameHandlers = {
    connectionEstablished: () => this.connectOptions?.onReady?.(),
    recordingStarted: (sessionId) => this.onRecordingStarted(sessionId),
    recordingResumed: (last) => this.resume.resumed(last),
    audioReceived: (sequenceNumber) => this.queue.acknowledge(sequenceNumber),
    recordingStopped: () => this.recordingStopped?.resolve(),
    transcriptionActive: () => this.transcriptions.active(),
    partialText: (text) => this.callbacks.onPartial?.(text),
    transcriptionCompleted: (text, recordId) => this.transcriptions.completed(text, recordId),
    transcriptionAborted: (partialText) => this.transcriptions.aborted(partialText),
    transcriptionFailed: (failure) => this.transcriptions.failed(failure),
    serverError: (code, message) => {
      if (this.resume.refusedBy(code)) return;
      const error = new Error(message || T.serverError);
      // An error that answers the start is that start's failure, for its caller to report.
      if (this.phase === "starting" && this.recordingStarted && !this.recordingStarted.settled) {
        this.phase = "idle";
        this.stopWatchdog();
        this.queue.clear();
        this.recordingStarted.reject(error);
        return;
      }
      this.callbacks.onError?.(error);
    },
    peerPresence: (presence) => this.connectOptions?.onPeerPresence?.(presence),
    peerEvent: (event) => this.connectOptions?.onPeerEvent?.(event),
    sessionSuperseded: (event) => {
      this.connectOptions?.onSessionSuperseded?.(event);
      this.callbacks.onError?.(new Error(event.reason));
    },
  };

  private onRecordingStarted(sessionId: string | null): void {
    if (!this.resume.acceptsStarted(sessionId)) return;
    this.recordingSessionId = sessionId;
    if (this.phase === "starting") this.phase = "recording";
    this.recordingStarted?.resolve();
    this.resume.resumed(0);
    this.pump();
  }

  // --- recording

  async startRecording(_language?: string): Promise<void> {
    if (!this.isOpen()) throw new Error(T.notConnected);
    this.recordingStarted?.reject(new Error(T.discarded));
    this.recordingSessionId = null;
    this.queue.reset();
    this.recordingStopSent = false;
    this.stoppedSessionId = null;
    this.finishing = false;
    this.finishable = true;
    this.phase = "starting";
    this.startWatchdog();
    const started = new Deferred<void>();
    this.recordingStarted = started;
    this.send(startRecordingFrame());
    // A server can stay connected and never answer: the start gets the time an
    // opening gets. A lost link is the reconnect's to settle, within its own budget.
    const noAnswer = setTimeout(() => {
      if (started.settled || this.recordingStarted !== started || this.link.reconnectInFlight()) return;
      console.warn(
        `[tolvek] aucune réponse du serveur au démarrage de l’enregistrement après ${WS_CONNECT_TIMEOUT_MS / 1000} s — lien fermé`,
      );
      this.link.dropUnansweredSocket();
      this.abortAfterLinkLoss(new Error(T.openTimeout));
    }, WS_CONNECT_TIMEOUT_MS);
    const stopTimer = () => clearTimeout(noAnswer);
    started.promise.then(stopTimer, stopTimer);
    return started.promise;
  }

  sendAudio(wav: ArrayBuffer): void {
    if (this.phase !== "starting" && this.phase !== "recording") return;
    const admission = this.queue.admit(wav);
    if (admission === "queued") {
      this.pump();
      return;
    }
    if (admission === "dropped") return;
    console.warn(
      `[tolvek] tampon audio plein (${this.queue.byteLength} o, ${this.queue.length} frame(s) en attente) — enregistrement arrêté`,
    );
    const error = new Error(T.recordingLimit);
    if (this.callbacks.onRecordingLimit) this.callbacks.onRecordingLimit(error);
    else this.callbacks.onWarning?.(error);
  }

  private pump(): void {
    if (!this.recordingSessionId || this.link.reconnectInFlight() || !this.isOpen()) return;
    // Encoded at each send: the queue holds raw bytes only.
    this.queue.sendPending((chunk, now) =>
      this.send({
        type: "send_audio",
        session_id: this.recordingSessionId,
        sequence_number: chunk.seq,
        timestamp_ms: now,
        audio_data: arrayBufferToBase64(chunk.wav),
      }),
    );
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
    if (this.link.reconnectInFlight() || !this.isOpen()) return;
    const now = Date.now();
    if (!this.queue.stalled(now)) return;
    console.warn(
      `[tolvek] aucun accusé serveur depuis ${Math.round((now - this.queue.lastAcknowledgedAt) / 1000)} s (${this.queue.length} frame(s) en attente) — lien tenu pour mort, reconnexion`,
    );
    this.link.dropDeadSocket();
  }

  // --- after a reconnect

  private async restoreSession(): Promise<void> {
    if (this.phase === "stopped") {
      // The stop went out on the lost link; its answer may not have. The
      // server answers a repeated stop again, so the finish gets its reply.
      const session = this.stoppedSessionId ?? this.recordingSessionId;
      if (this.recordingStopSent && session && this.recordingStopped && !this.recordingStopped.settled) {
        this.send(stopRecordingFrame(session));
      }
      return;
    }
    // Before `recording_started` there is no session to resume: the start goes out again.
    const resumable = this.phase === "starting" ? null : this.recordingSessionId;
    const acknowledged = await this.resume.run(resumable, (frame) => this.send(frame));
    this.queue.acknowledge(acknowledged);
    this.queue.markAllUnsent();
  }

  private abortAfterLinkLoss(error: Error): void {
    console.error("[tolvek] reprise de la dictée impossible", error.message);
    const wasStarting = this.phase === "starting";
    this.phase = "idle";
    this.stopWatchdog();
    this.queue.clear();
    this.recordingStarted?.reject(error);
    this.recordingStopped?.reject(error);
    if (!wasStarting && !this.finishing) this.callbacks.onError?.(error);
  }

  /** Waits for a reconnect in flight, then fails unless the socket is open. */
  awaitLink(): Promise<void> {
    return this.link.awaitLink();
  }

  // --- stop and transcription

  private async sendStop(sessionId: string): Promise<void> {
    const stopped = new Deferred<void>();
    this.recordingStopped = stopped;
    this.stoppedSessionId = sessionId;
    this.send(stopRecordingFrame(sessionId));
    this.recordingStopSent = true;
    await withTimeout(STOP_WAIT_MS, () => stopped.promise).catch(() => undefined);
  }

  async finishAndTranscribe(mode: RecognitionMode): Promise<string> {
    // The session id outlives its recording (a retry needs it): a second
    // finish would stop and transcribe the last recording again.
    if (!this.finishable) throw new Error(T.noSession);
    this.finishable = false;
    this.finishing = true;
    try {
      await this.awaitLink();
      if (!this.recordingSessionId) throw new Error(T.noSession);
      await this.queue.drain(() => this.link.reconnectInFlight());
      if (!this.recordingSessionId) throw new Error(T.noSession);
      if (!this.isOpen()) throw new Error(T.notConnected);
      const sessionId = this.recordingSessionId;
      this.phase = "stopped";
      await this.sendStop(sessionId);
      if (this.queue.sentCount === 0) {
        this.phase = "idle";
        throw new Error(T.noSound);
      }
      await this.awaitLink();
      return await this.requestTranscription(mode, sessionId);
    } finally {
      this.finishing = false;
    }
  }

  /**
   * After an error that ended the recording (a server error, a lost link, a
   * silent microphone): transcribes what the server holds of it, so the part
   * already sent lands in the history. Reconnects when the link is gone.
   */
  async finishAfterError(mode: RecognitionMode): Promise<string> {
    if (!this.finishable) throw new Error(T.noSession);
    if (this.isOpen() && this.phase !== "idle" && !this.link.reconnectInFlight()) return this.finishAndTranscribe(mode);
    this.finishable = false;
    // The link is gone with the chunks it had not delivered: only the ones
    // the server acknowledged are there to transcribe.
    const sessionId = this.recordingSessionId;
    if (!sessionId || this.queue.sentCount === 0) {
      this.phase = "idle";
      throw new Error(T.noSound);
    }
    this.queue.clear();
    return this.retryTranscription(mode, sessionId);
  }

  async retryTranscription(mode: RecognitionMode, recordingSessionId?: string): Promise<string> {
    const sessionId = recordingSessionId ?? this.recordingSessionId;
    if (!sessionId) throw new Error(T.nothingToTranscribe);
    const reconnect = this.link.reconnectInFlight();
    if (reconnect) await reconnect.catch(() => undefined);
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
    return this.transcriptions.request(
      mode,
      sessionId,
      (frame) => this.send(frame),
      () => {
        this.phase = "idle";
      },
    );
  }

  async discardRecording(): Promise<void> {
    // A recording already finished has nothing left to stop.
    const open = this.finishable || this.phase !== "idle";
    this.finishable = false;
    const sessionId = open ? this.recordingSessionId : null;
    this.recordingSessionId = null;
    this.phase = "idle";
    this.stopWatchdog();
    this.queue.clear();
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
    const gone = new Error(T.disconnected);
    this.link.disconnect(gone);
    this.finishable = false;
    this.recordingSessionId = null;
    this.recordingStarted?.reject(gone);
    this.recordingStopped?.reject(gone);
    this.resume.cancel(gone);
    this.transcriptions.cancel(gone);
    this.recordingStarted = null;
    this.recordingStopped = null;
    this.phase = "idle";
    this.stopWatchdog();
    this.queue.restartNumbering();
    this.queue.clear();
  }

  sendRelay(message: Record<string, unknown>): void {
    if (!this.isOpen()) return;
    this.send({ ...message, type: "relay" });
  }
}
