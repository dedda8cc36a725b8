// The account's room: a second recognition connection opened with the
// professional id as session. Through it this device learns which other kinds
// of device are present and when another device of its own kind took over.
// Every asynchronous step carries the generation it started under and is
// dropped when a newer one began meanwhile.
import type { DeviceKind } from "@/shared/session";
import {
  INITIAL_PRESENCE_STATE,
  SUPERSEDED_TOAST_TITLE,
  devicePresenceStore,
  encodeRelayMessage,
  isCaretHost,
  parseRelayMessage,
  presenceAfterHostHello,
  presenceAfterPeerConnected,
  presenceAfterPeerDisconnected,
  presenceAfterPeerState,
  presenceOf,
  remoteCaretStore,
  withOwnDevice,
  type DevicePresence,
  type RelayMessage,
  type ToastText,
} from "./presence";

export const ROOM_RECONNECT_MS = 2_000;
const TAG = "[device-sync]";

export type RoomPresenceFrame =
  | { type: "peer_state"; roles: string[]; devices?: string[] }
  | { type: "peer_connected" | "peer_disconnected"; role: string; device?: string };

export interface RoomConnectOptions {
  session: string;
  device: DeviceKind;
  onPeerPresence(presence: RoomPresenceFrame): void;
  onPeerEvent(event: { fromRole: string; payload: Record<string, unknown> }): void;
  onSessionSuperseded(event: { role: string; reason: string; deviceInstance?: string }): void;
  onReady(): void;
  onClosed(): void;
}

export interface RoomClient {
  connect(callbacks: { onError?(error: Error): void }, options: RoomConnectOptions): Promise<void>;
  sendRelay(message: Record<string, unknown>): void;
  disconnect(): void;
}

export interface AccountRoomDeps {
  ownKind(): DeviceKind;
  /** The professional id of the signed-in user, or null. */
  professionalId(): string | null;
  deviceInstanceId(): string;
  createClient(): RoomClient;
  pageHidden(): boolean;
  /** A local dictation records or is being processed: a takeover must not cut it. */
  localDictationBusy(): boolean;
  toast(text: ToastText & { variant?: "destructive" }): void;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
  /** A phone asked this device, the caret host, for the text at the caret. */
  caretRequested?(): void;
  /** A message of the caret's channel or a refusal notice, for whichever side it concerns. */
  relayReceived?(message: Exclude<RelayMessage, { kind: "caret_context" | "caret_request" | "host_hello" }>): void;
}

export class AccountRoom {
  private client: RoomClient | null = null;
  private opening = false;
  private generation = 0;
  private reconnectTimer: unknown = null;
  private suspended = false;

  constructor(private readonly deps: AccountRoomDeps) {}

  private presence(): DevicePresence {
    return presenceOf(devicePresenceStore.getState());
  }

  private setPresence(next: DevicePresence): void {
    devicePresenceStore.setState(next);
  }

  private isCurrent(generation: number): boolean {
    return generation === this.generation && !this.suspended;
  }

  /** Opens the room under a new generation; a room opening or open stays as it is. */
  start(): void {
    if (this.opening && this.client) return;
    void this.connect(++this.generation);
  }

  sendRelay(message: RelayMessage): void {
    this.client?.sendRelay(encodeRelayMessage(message));
  }

  hasClient(): boolean {
    return this.client !== null;
  }

  close(): void {
    this.cancelReconnect();
    this.generation++;
    this.opening = false;
    const client = this.client;
    this.client = null;
    try {
      client?.disconnect();
    } catch {
      // The room is being left: nothing more to do with that client.
    }
  }

  leave(): void {
    this.suspended = false;
    this.close();
    devicePresenceStore.setState({ ...INITIAL_PRESENCE_STATE });
    remoteCaretStore.getState().clear();
  }

  suspend(): void {
    this.suspended = true;
    this.close();
    devicePresenceStore.setState({ connected: false });
  }

  resume(): void {
    this.suspended = false;
    devicePresenceStore.setState({ superseded: false, supersededReason: null });
    if (this.deps.professionalId() && !this.client) this.start();
  }

  /** The retry action after a takeover. */
  retryHere(): void {
    this.suspended = false;
    devicePresenceStore.setState({ superseded: false, supersededReason: null });
    if (!this.deps.professionalId()) return;
    this.close();
    this.start();
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== null) this.deps.clearTimer(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  private sendHostHello(): void {
    const own = this.deps.ownKind();
    if (own === "desktop" || own === "web") this.sendRelay({ kind: "host_hello", device: own });
  }

  private async connect(generation: number): Promise<void> {
    if (!this.isCurrent(generation)) return;
    const professionalId = this.deps.professionalId();
    if (!professionalId) {
      this.leave();
      return;
    }
    if (this.opening && this.client) return;
    const client = this.deps.createClient();
    this.client = client;
    this.opening = true;
    const own = this.deps.ownKind();
    const live = () => this.client === client && generation === this.generation;
    try {
      await client.connect(
        { onError: (error) => console.warn(`${TAG} erreur WS:`, error.message) },
        {
          session: professionalId,
          device: own,
          onPeerPresence: (frame) => live() && this.onPresence(frame, own),
          onPeerEvent: (event) => live() && this.onPeerEvent(event.payload, own),
          onSessionSuperseded: (event) => live() && this.onSuperseded(event),
          onReady: () => {
            if (!live()) return;
            devicePresenceStore.setState({ connected: true, superseded: false, supersededReason: null });
            this.setPresence(withOwnDevice(this.presence(), own));
            this.sendHostHello();
            console.info(`${TAG} room compte prête (device=${own})`);
          },
          onClosed: () => {
            if (!live()) return;
            devicePresenceStore.setState({ connected: false });
            this.client = null;
            this.opening = false;
            this.scheduleReconnect(generation);
          },
        },
      );
    } catch (error) {
      console.warn(`${TAG} connexion room compte échouée:`, error instanceof Error ? error.message : error);
      if (generation === this.generation && this.client === client) {
        this.opening = false;
        this.client = null;
        devicePresenceStore.setState({ connected: false });
        // A connection that timed out or was refused is tried again, as a dropped one is.
        this.scheduleReconnect(generation);
      }
      return;
    }
    if (!this.isCurrent(generation) && this.client === client) {
      this.client = null;
      this.opening = false;
      try {
        client.disconnect();
      } catch {
        // Dropped anyway.
      }
    }
  }

  private scheduleReconnect(generation: number): void {
    if (this.suspended || !this.deps.professionalId() || devicePresenceStore.getState().superseded) return;
    this.cancelReconnect();
    this.reconnectTimer = this.deps.setTimer(() => {
      this.reconnectTimer = null;
      if (this.isCurrent(generation) && this.deps.professionalId() && !devicePresenceStore.getState().superseded) {
        void this.connect(generation);
      }
    }, ROOM_RECONNECT_MS);
  }

  private onPresence(frame: RoomPresenceFrame, own: DeviceKind): void {
    const current = this.presence();
    switch (frame.type) {
      case "peer_state":
        this.setPresence(presenceAfterPeerState(current, frame.roles ?? [], frame.devices, own));
        return;
      case "peer_connected": {
        const outcome = presenceAfterPeerConnected(current, frame.role, frame.device, own);
        this.setPresence(outcome.presence);
        if (outcome.sendHello) this.sendHostHello();
        if (outcome.toast) this.deps.toast(outcome.toast);
        return;
      }
      case "peer_disconnected": {
        const next = presenceAfterPeerDisconnected(current, frame.role, frame.device, own);
        this.setPresence(next);
        if (devicePresenceStore.getState().superseded) devicePresenceStore.setState({ superseded: false, supersededReason: null });
        if (current.hostPresent && !next.hostPresent) remoteCaretStore.getState().setContext({ detected: false, preview: "" });
      }
    }
  }

  private onPeerEvent(payload: Record<string, unknown>, own: DeviceKind): void {
    const message = parseRelayMessage(payload);
    if (!message) return;
    if (message.kind === "host_hello") this.setPresence(presenceAfterHostHello(this.presence(), message.device, own));
    else if (message.kind === "caret_context") {
      const { kind: _kind, ...context } = message;
      remoteCaretStore.getState().setContext(context);
    } else if (message.kind === "caret_request") {
      if (isCaretHost(own, this.presence())) this.deps.caretRequested?.();
    } else this.deps.relayReceived?.(message);
  }

  private onSuperseded(event: { role: string; reason: string; deviceInstance?: string }): void {
    const ownInstance = event.deviceInstance !== undefined && event.deviceInstance === this.deps.deviceInstanceId();
    if (this.suspended || this.deps.pageHidden() || this.deps.localDictationBusy() || ownInstance) {
      console.warn(`${TAG} éviction ignorée (même appareil / page cachée / dictée locale, ${event.role}):`, event.reason);
      return;
    }
    console.warn(`${TAG} session superseded (${event.role}):`, event.reason);
    devicePresenceStore.setState({ superseded: true, supersededReason: event.reason });
    this.deps.toast({ title: SUPERSEDED_TOAST_TITLE, description: event.reason, variant: "destructive" });
    this.close();
    devicePresenceStore.setState({ ...INITIAL_PRESENCE_STATE, superseded: true, supersededReason: event.reason });
  }
}
