import { describe, expect, it, vi } from "vitest";
import type { DataEventHandlers } from "../data-event";
import { DataEventsSocket, type DataSocket } from "../data-events-socket";

class FakeSocket implements DataSocket {
  readyState = 0;
  onopen: ((event: unknown) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  closedWith: number | undefined;
  constructor(readonly url: string) {}
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  drop() {
    this.readyState = 3;
    this.onclose?.({});
  }
  close(code?: number) {
    this.closedWith = code;
    this.readyState = 3;
  }
}

function setup(token: string | null = "tok en") {
  const sockets: FakeSocket[] = [];
  const timers: Array<{ run: () => void; ms: number; cleared: boolean }> = [];
  const posted: unknown[] = [];
  const state = { token };
  const socket = new DataEventsSocket({
    accessToken: () => state.token,
    createSocket: (url) => {
      const made = new FakeSocket(url);
      sockets.push(made);
      return made;
    },
    socketUrl: (value) => `ws://api/ws/tolvek-data?token=${encodeURIComponent(value)}`,
    post: async (event) => {
      posted.push(event);
    },
    setTimer: (run, ms) => {
      const timer = { run, ms, cleared: false };
      timers.push(timer);
      return timer;
    },
    clearTimer: (timer) => {
      (timer as { cleared: boolean }).cleared = true;
    },
  });
  const handlers: DataEventHandlers = {
    upsertDocument: vi.fn(),
    removeDocument: vi.fn(),
    upsertActivity: vi.fn(),
    occupancyChanged: vi.fn(),
  };
  return { socket, sockets, timers, posted, state, handlers };
}

describe("DataEventsSocket", () => {
  it("applies valid events from the backend and drops the rest", () => {
    const { socket, sockets, handlers } = setup();
    socket.connect(handlers);
    expect(sockets).toHaveLength(1);
    expect(sockets[0]!.url).toBe("ws://api/ws/tolvek-data?token=tok%20en");
    sockets[0]!.open();
    for (const data of [
      "{pas du json",
      JSON.stringify({ type: "peer_state", document: { id: "x" } }),
      JSON.stringify({ type: "document.deleted", document_id: "d" }),
    ]) {
      sockets[0]!.onmessage?.({ data });
    }
    expect(handlers.removeDocument).toHaveBeenCalledExactlyOnceWith("d");
    expect(handlers.upsertDocument).not.toHaveBeenCalled();
    socket.connect(handlers);
    expect(sockets).toHaveLength(1);
  });

  it("opens again after a drop, waiting 1 s doubling up to 30 s, back to 1 s once open", () => {
    const { socket, sockets, timers, handlers } = setup();
    socket.connect(handlers);
    const delays: number[] = [];
    for (let drop = 0; drop < 7; drop += 1) {
      sockets.at(-1)!.drop();
      const timer = timers.at(-1)!;
      delays.push(timer.ms);
      timer.run();
    }
    expect(delays).toEqual([1_000, 2_000, 4_000, 8_000, 16_000, 30_000, 30_000]);
    expect(sockets).toHaveLength(8);
    sockets.at(-1)!.open();
    sockets.at(-1)!.drop();
    expect(timers.at(-1)!.ms).toBe(1_000);
  });

  it("stops trying once signed out or disconnected, and never opens without a token", () => {
    const { socket, sockets, timers, state, handlers } = setup();
    socket.connect(handlers);
    state.token = null;
    sockets[0]!.drop();
    expect(timers).toHaveLength(0);

    state.token = "t";
    socket.connect(handlers);
    sockets[1]!.drop();
    socket.disconnect();
    expect(timers.at(-1)!.cleared).toBe(true);

    const anonymous = setup(null);
    anonymous.socket.connect(anonymous.handlers);
    expect(anonymous.sockets).toHaveLength(0);
  });

  it("closes with 1000 on disconnect and does not come back", () => {
    const { socket, sockets, timers, handlers } = setup();
    socket.connect(handlers);
    sockets[0]!.open();
    socket.disconnect();
    expect(sockets[0]!.closedWith).toBe(1000);
    sockets[0]!.onclose?.({});
    expect(timers).toHaveLength(0);
  });

  it("applies a published event here and posts it only with a token", async () => {
    const signedIn = setup();
    signedIn.socket.connect(signedIn.handlers);
    signedIn.socket.publish({ type: "document.deleted", documentId: "d" });
    expect(signedIn.handlers.removeDocument).toHaveBeenCalledWith("d");
    expect(signedIn.posted).toEqual([{ type: "document.deleted", documentId: "d" }]);

    const anonymous = setup(null);
    anonymous.socket.connect(anonymous.handlers);
    anonymous.socket.publish({ type: "document.deleted", documentId: "d" });
    expect(anonymous.handlers.removeDocument).toHaveBeenCalledWith("d");
    expect(anonymous.posted).toEqual([]);
  });
});
