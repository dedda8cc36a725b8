// The account's data-events WebSocket. Events from the backend are applied to
// the current handlers; events of this page are applied at once and posted.
// A socket that closes while the account is still signed in is opened again
// after a growing pause, so a dropped link never silently ends the syncing.
import { apiFetch, apiWebSocketUrl, authStore } from "@/shared/session";
import { applyDataEvent, parseDataEvent, type DataEvent, type DataEventHandlers } from "./data-event";

export const DATA_EVENTS_PATH = "/ws/tolvek-data";
export const DATA_EVENTS_POST_PATH = "/api/v1/voice-recognition/tolvek-events";
export const DATA_SOCKET_RETRY_MIN_MS = 1_000;
export const DATA_SOCKET_RETRY_MAX_MS = 30_000;

export interface DataSocket {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  close(code?: number): void;
}

export interface DataEventsSocketDeps {
  accessToken(): string | null;
  /** Null when the page has no WebSocket facility. */
  createSocket(url: string): DataSocket | null;
  socketUrl(token: string): string;
  post(event: DataEvent): Promise<unknown>;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
}

const CONNECTING = 0;
const OPEN = 1;

export class DataEventsSocket {
  private socket: DataSocket | null = null;
  private handlers: DataEventHandlers | null = null;
  private retryTimer: unknown = null;
  private retryDelay = DATA_SOCKET_RETRY_MIN_MS;

  constructor(private readonly deps: DataEventsSocketDeps) {}

  connect(handlers: DataEventHandlers): void {
    this.handlers = handlers;
    this.open();
  }

  disconnect(): void {
    this.cancelRetry();
    this.retryDelay = DATA_SOCKET_RETRY_MIN_MS;
    const socket = this.socket;
    this.socket = null;
    this.handlers = null;
    if (socket) {
      socket.onclose = null;
      socket.onmessage = null;
      socket.close(1000);
    }
  }

  applyLocal(event: DataEvent): void {
    if (this.handlers) applyDataEvent(event, this.handlers);
  }

  publish(event: DataEvent): void {
    this.applyLocal(event);
    if (!this.deps.accessToken()) return;
    this.deps.post(event).catch(() => undefined);
  }

  /** Whether a socket is open or on its way (for the layout and tests). */
  isConnected(): boolean {
    return this.socket !== null && (this.socket.readyState === OPEN || this.socket.readyState === CONNECTING);
  }

  private open(): void {
    const token = this.deps.accessToken();
    if (!token || !this.handlers) return;
    if (this.socket && (this.socket.readyState === OPEN || this.socket.readyState === CONNECTING)) return;
    this.cancelRetry();
    const socket = this.deps.createSocket(this.deps.socketUrl(token));
    if (!socket) return;
    this.socket = socket;
    socket.onopen = () => {
      this.retryDelay = DATA_SOCKET_RETRY_MIN_MS;
    };
    socket.onmessage = (message) => {
      if (typeof message.data !== "string") return;
      let value: unknown;
      try {
        value = JSON.parse(message.data);
      } catch {
        return;
      }
      const event = parseDataEvent(value);
      if (event && this.handlers) applyDataEvent(event, this.handlers);
    };
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.scheduleRetry();
    };
  }

  private scheduleRetry(): void {
    if (!this.handlers || !this.deps.accessToken()) return;
    this.cancelRetry();
    const delay = this.retryDelay;
    this.retryDelay = Math.min(this.retryDelay * 2, DATA_SOCKET_RETRY_MAX_MS);
    this.retryTimer = this.deps.setTimer(() => {
      this.retryTimer = null;
      this.open();
    }, delay);
  }

  private cancelRetry(): void {
    if (this.retryTimer !== null) this.deps.clearTimer(this.retryTimer);
    this.retryTimer = null;
  }
}

export const dataEventsSocket = new DataEventsSocket({
  accessToken: () => authStore.getState().accessToken,
  createSocket: (url) => (typeof globalThis.WebSocket === "function" ? (new globalThis.WebSocket(url) as DataSocket) : null),
  socketUrl: (token) => `${apiWebSocketUrl(DATA_EVENTS_PATH)}?token=${encodeURIComponent(token)}`,
  post: (event) => apiFetch(DATA_EVENTS_POST_PATH, { method: "POST", body: event }),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
});
