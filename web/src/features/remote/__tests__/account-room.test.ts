import { beforeEach, describe, expect, it, vi } from "vitest";
import { AccountRoom, ROOM_RECONNECT_MS, type AccountRoomDeps, type RoomClient, type RoomConnectOptions } from "../account-room";
import { devicePresenceStore, INITIAL_PRESENCE_STATE, PHONE_CONNECTED_TOAST, remoteCaretStore } from "../presence";

class FakeClient implements RoomClient {
  options: RoomConnectOptions | null = null;
  relayed: Record<string, unknown>[] = [];
  disconnected = false;
  connect = vi.fn(async (_callbacks: unknown, options: RoomConnectOptions) => {
    this.options = options;
  });
  sendRelay(message: Record<string, unknown>) {
    this.relayed.push(message);
  }
  disconnect() {
    this.disconnected = true;
  }
}

function setup(overrides: Partial<AccountRoomDeps> = {}) {
  const clients: FakeClient[] = [];
  const timers: Array<{ run: () => void; ms: number }> = [];
  const toasts: unknown[] = [];
  const state = { professionalId: "pro-1" as string | null, busy: false };
  const room = new AccountRoom({
    ownKind: () => "desktop",
    professionalId: () => state.professionalId,
    deviceInstanceId: () => "me",
    createClient: () => {
      const client = new FakeClient();
      clients.push(client);
      return client;
    },
    pageHidden: () => false,
    localDictationBusy: () => state.busy,
    toast: (text) => toasts.push(text),
    setTimer: (run, ms) => {
      const timer = { run, ms };
      timers.push(timer);
      return timer;
    },
    clearTimer: (timer) => {
      const index = timers.indexOf(timer as never);
      if (index >= 0) timers.splice(index, 1);
    },
    ...overrides,
  });
  return { room, clients, timers, toasts, state };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("AccountRoom", () => {
  beforeEach(() => {
    devicePresenceStore.setState({ ...INITIAL_PRESENCE_STATE });
    remoteCaretStore.getState().clear();
    vi.spyOn(console, "info").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });

  it("joins with the professional id, greets when ready and toasts once when a phone arrives", async () => {
    const { room, clients, toasts } = setup();
    room.start();
    await settle();
    const client = clients[0]!;
    expect(client.options).toMatchObject({ session: "pro-1", device: "desktop" });
    client.options!.onReady();
    expect(devicePresenceStore.getState()).toMatchObject({ connected: true, desktopPresent: true });
    expect(client.relayed).toEqual([{ kind: "host_hello", device: "desktop" }]);
    client.options!.onPeerPresence({ type: "peer_connected", role: "mobile", device: "mobile" });
    client.options!.onPeerPresence({ type: "peer_connected", role: "mobile", device: "mobile" });
    expect(toasts).toEqual([PHONE_CONNECTED_TOAST]);
    expect(devicePresenceStore.getState().mobilePresent).toBe(true);
    client.options!.onPeerPresence({ type: "peer_disconnected", role: "mobile", device: "mobile" });
    expect(devicePresenceStore.getState().mobilePresent).toBe(false);
  });

  it("opens one client at a time and reconnects 2 s after a close it did not ask for", async () => {
    const { room, clients, timers } = setup();
    room.start();
    room.start();
    await settle();
    expect(clients).toHaveLength(1);
    clients[0]!.options!.onClosed();
    expect(timers.map((timer) => timer.ms)).toEqual([ROOM_RECONNECT_MS]);
    timers[0]!.run();
    await settle();
    expect(clients).toHaveLength(2);
  });

  it("tries again 2 s after a connection that timed out, unless signed out meanwhile", async () => {
    const clients: FakeClient[] = [];
    const { room, timers, state } = setup({
      createClient: () => {
        const client = new FakeClient();
        if (clients.length === 0) client.connect.mockRejectedValueOnce(new Error("Connexion expirée"));
        clients.push(client);
        return client;
      },
    });
    room.start();
    await settle();
    expect(devicePresenceStore.getState().connected).toBe(false);
    expect(timers.map((timer) => timer.ms)).toEqual([ROOM_RECONNECT_MS]);
    timers.shift()!.run();
    await settle();
    expect(clients).toHaveLength(2);
    clients[1]!.options!.onReady();
    expect(devicePresenceStore.getState().connected).toBe(true);

    clients[1]!.options!.onClosed();
    state.professionalId = null;
    timers.shift()!.run();
    await settle();
    expect(clients).toHaveLength(2);
  });

  it("drops frames of a replaced generation", async () => {
    const { room, clients } = setup();
    room.start();
    await settle();
    const old = clients[0]!;
    room.close();
    room.start();
    await settle();
    old.options!.onPeerPresence({ type: "peer_connected", role: "mobile", device: "mobile" });
    expect(devicePresenceStore.getState().mobilePresent).toBe(false);
    expect(old.disconnected).toBe(true);
  });

  it("withdraws when taken over, unless a local dictation runs or the takeover names this device", async () => {
    const { room, clients, toasts, timers, state } = setup();
    room.start();
    await settle();
    const options = clients[0]!.options!;
    state.busy = true;
    options.onSessionSuperseded({ role: "host", reason: "Ailleurs" });
    state.busy = false;
    options.onSessionSuperseded({ role: "host", reason: "Ailleurs", deviceInstance: "me" });
    expect(devicePresenceStore.getState().superseded).toBe(false);
    options.onSessionSuperseded({ role: "host", reason: "Ailleurs" });
    expect(devicePresenceStore.getState()).toMatchObject({ superseded: true, supersededReason: "Ailleurs", connected: false });
    expect(toasts).toEqual([{ title: "Session reprise ailleurs", description: "Ailleurs", variant: "destructive" }]);
    expect(clients[0]!.disconnected).toBe(true);
    options.onClosed();
    expect(timers).toHaveLength(0);
    room.retryHere();
    await settle();
    expect(clients).toHaveLength(2);
    expect(devicePresenceStore.getState().superseded).toBe(false);
  });

  it("leaves and forgets everything when signed out", async () => {
    const { room, clients, state } = setup();
    room.start();
    await settle();
    clients[0]!.options!.onReady();
    clients[0]!.options!.onPeerEvent({ fromRole: "host", payload: { kind: "caret_context", detected: true, preview: "x" } });
    expect(remoteCaretStore.getState().preview).toBe("x");
    state.professionalId = null;
    room.leave();
    expect(clients[0]!.disconnected).toBe(true);
    expect(devicePresenceStore.getState()).toMatchObject(INITIAL_PRESENCE_STATE);
    expect(remoteCaretStore.getState().preview).toBe("");
  });

  it.each([
    ["desktop", true],
    ["mobile", false],
  ] as const)("hands a phone's caret request on only when this %s is the caret host", async (own, handed) => {
    const caretRequested = vi.fn();
    const { room, clients } = setup({ ownKind: () => own, caretRequested });
    room.start();
    await settle();
    clients[0]!.options!.onReady();
    clients[0]!.options!.onPeerEvent({ fromRole: "mobile", payload: { kind: "caret_request" } });
    expect(caretRequested).toHaveBeenCalledTimes(handed ? 1 : 0);
  });
});
