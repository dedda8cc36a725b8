// The socket under the recognition client: opening it with the session's
// credentials, retrying an opening that fails, and reopening it while a
// recording needs it. A socket's handlers act only while it is the current
// socket, and the link forgets a socket before closing it, so none of its own
// closes looks like a lost link.
import type { OutgoingFrame, PeerEvent, PeerPresence, SessionSuperseded } from "./recognition-frames";
import { RECOGNITION_TEXTS as T, ReconnectCancelledError, ResumeRejectedError } from "./texts";
import { Deferred, asError, sleep } from "./waits";

export const WS_CONNECT_TIMEOUT_MS = 8_000;
export const WS_CONNECT_RETRY_DELAYS_MS = [300, 800, 1500] as const;
export const WS_RECONNECT_BACKOFF_MS = [500, 1000, 2000, 4000] as const;
export const WS_RECONNECT_BUDGET_MS = 40_000;
const OPEN = 1;
const NORMAL_CLOSE = 1000;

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

/** What the link needs from the recording it carries. */
export interface RecognitionLinkHooks {
  connectOptions(): RecognitionConnectOptions;
  report(error: Error): void;
  receive(data: unknown): void;
  /** The current socket closed: an answer still awaited on it will not come. */
  socketLost(): void;
  /** A socket that had opened closed without the client asking. */
  unexpectedClose(code: number): void;
  reconnectStarted(): void;
  /** Nothing left to reconnect for: the recording is over or transcribing. */
  recordingOver(): boolean;
  recordingIdle(): boolean;
  /** Brings the server session back on the new socket; a `ResumeRejectedError` ends the reconnect. */
  restoreSession(): Promise<void>;
  reconnected(): void;
  reconnectFailed(error: Error): void;
}

export class RecognitionLink {
  private socket: RecognitionSocket | null = null;
  private pendingOpen: Deferred<RecognitionSocket> | null = null;
  private connecting: Promise<void> | null = null;
  private reconnecting: Deferred<void> | null = null;
  /** Bumped by `disconnect`: work begun before it stops at its next step. */
  private epoch = 0;

  constructor(
    private readonly env: RecognitionEnvironment,
    private readonly hooks: RecognitionLinkHooks,
  ) {}

  isOpen(): boolean {
    return this.socket !== null && this.socket.readyState === OPEN;
  }

  send(frame: OutgoingFrame): void {
    if (!this.isOpen()) throw new Error(T.notConnected);
    this.socket!.send(JSON.stringify(frame));
  }

  reconnectInFlight(): Promise<void> | null {
    return this.reconnecting?.promise ?? null;
  }

  /** Waits for a reconnect in flight, then fails unless the socket is open. */
  async awaitLink(): Promise<void> {
    if (this.reconnecting) await this.reconnecting.promise;
    if (!this.isOpen()) throw new Error(T.notConnected);
  }

  // --- connecting

  connect(): Promise<void> {
    if (this.isOpen()) return Promise.resolve();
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
    this.hooks.report(error);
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
    const ws = this.env.createSocket(this.env.socketUrl(this.hooks.connectOptions()));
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
      this.hooks.connectOptions().onOpen?.();
      opening.resolve(ws);
    };
    ws.onerror = () => {
      if (!opened) fail(T.openError);
    };
    ws.onmessage = (event) => {
      if (this.socket === ws) this.hooks.receive(event.data);
    };
    ws.onclose = (event) => {
      if (this.socket !== ws) {
        if (!opened) fail(T.openClosed);
        return;
      }
      this.socket = null;
      fail(T.openClosed);
      this.hooks.socketLost();
      this.hooks.connectOptions().onClosed?.();
      if (opened) this.hooks.unexpectedClose(event.code);
    };
    return opening.promise.finally(() => {
      if (this.pendingOpen === opening) this.pendingOpen = null;
    });
  }

  private closeCurrentQuietly(): void {
    const ws = this.socket;
    this.socket = null;
    if (ws) closeQuietly(ws);
  }

  /** The server never answered on this socket: drop it without reconnecting. */
  dropUnansweredSocket(): void {
    this.closeCurrentQuietly();
    this.hooks.connectOptions().onClosed?.();
  }

  /** The socket still looks open but answers nothing: drop it and reconnect. */
  dropDeadSocket(): void {
    this.closeCurrentQuietly();
    this.hooks.connectOptions().onClosed?.();
    this.reconnect().catch(() => undefined);
  }

  /** Forgets the socket and every wait on it; work begun before stops at its next step. */
  disconnect(gone: Error): void {
    const ws = this.socket;
    this.socket = null;
    this.epoch += 1;
    this.pendingOpen?.reject(gone);
    this.reconnecting?.reject(new ReconnectCancelledError());
    this.reconnecting = null;
    if (ws) closeQuietly(ws);
  }

  // --- reconnect

  /** One reconnect at a time: a second call waits on the one in flight. */
  reconnect(): Promise<void> {
    if (this.reconnecting) return this.reconnecting.promise;
    const wait = new Deferred<void>();
    this.reconnecting = wait;
    const epoch = this.epoch;
    this.runReconnect(epoch).then(
      () => {
        if (this.reconnecting === wait) this.reconnecting = null;
        if (epoch === this.epoch) {
          console.info("[tolvek] WS dictée rétabli — session reprise, audio en attente renvoyé");
          this.hooks.reconnected();
        }
        wait.resolve();
      },
      (error: unknown) => {
        if (this.reconnecting === wait) this.reconnecting = null;
        if (!(error instanceof ReconnectCancelledError) && epoch === this.epoch) this.hooks.reconnectFailed(asError(error));
        wait.reject(error);
      },
    );
    return wait.promise;
  }

  private async runReconnect(epoch: number): Promise<void> {
    this.hooks.reconnectStarted();
    const began = Date.now();
    const ended = () => epoch !== this.epoch || this.hooks.recordingOver();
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
      if (epoch !== this.epoch || this.hooks.recordingIdle()) {
        this.closeCurrentQuietly();
        throw new ReconnectCancelledError();
      }
      try {
        await this.hooks.restoreSession();
        return;
      } catch (error) {
        if (error instanceof ResumeRejectedError) throw error;
        this.closeCurrentQuietly();
      }
    }
  }
}

function closeQuietly(ws: RecognitionSocket): void {
  try {
    ws.close(NORMAL_CLOSE);
  } catch {
    // already closing
  }
}
