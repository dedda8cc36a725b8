import assert from "node:assert/strict";
import { once } from "node:events";
import { describe, it } from "node:test";
import { WebSocket } from "ws";
import { useBackend } from "./helpers.ts";

/** A socket that keeps the text frames it receives. */
class Listener {
  readonly texts: string[] = [];
  private waiters: Array<() => void> = [];
  closed = false;

  constructor(readonly ws: WebSocket) {
    ws.on("message", (data) => {
      this.texts.push(data.toString());
      for (const wake of this.waiters.splice(0)) wake();
    });
    ws.on("close", () => {
      this.closed = true;
      for (const wake of this.waiters.splice(0)) wake();
    });
  }

  async nth(count: number): Promise<string> {
    while (this.texts.length < count && !this.closed) await new Promise<void>((resolve) => this.waiters.push(resolve));
    return this.texts[count - 1]!;
  }

  async gone(): Promise<void> {
    while (!this.closed) await new Promise<void>((resolve) => this.waiters.push(resolve));
  }
}

describe("data-events socket", () => {
  const client = useBackend();
  const url = (query: string) => `${client.backend().url.replace("http", "ws")}${query}`;
  const open = async (token: string) => {
    const listener = new Listener(new WebSocket(url(`/ws/tolvek-data?token=${token}`)));
    await once(listener.ws, "open");
    return listener;
  };
  const account = async () => {
    const user = await client.createUser();
    const { access_token } = await client.mintTokens({ userId: user.id });
    return { user, token: access_token as string };
  };
  const post = (token: string, event: unknown) =>
    client.call("POST", "/api/v1/voice-recognition/tolvek-events", { body: event, headers: { authorization: `Bearer ${token}` } });

  it("refuses a missing or forged token", async () => {
    const { token } = await account();
    for (const query of ["/ws/tolvek-data", `/ws/tolvek-data?token=${token.slice(0, -2)}xx`]) {
      const ws = new WebSocket(url(query));
      const [error] = await once(ws, "error");
      assert.match(String(error.message), /401/);
    }
  });

  it("sends an accepted event to every socket of the account and to no other", async () => {
    const first = await account();
    const second = await account();
    const a1 = await open(first.token);
    const a2 = await open(first.token);
    const b = await open(second.token);
    const event = { type: "document.deleted", documentId: "doc-1" };
    assert.equal((await post(first.token, event)).status, 202);
    for (const listener of [a1, a2]) assert.deepEqual(JSON.parse(await listener.nth(1)), event);
    assert.equal((await post(second.token, { type: "nope" })).status, 400);
    await post(second.token, { type: "document.deleted", documentId: "doc-2" });
    assert.equal(JSON.parse(await b.nth(1)).documentId, "doc-2");
    assert.equal(a1.texts.length, 1);

    const listed = (await client.call("GET", "/__dev/data-socket/sockets")).body;
    assert.equal(listed.filter((socket: any) => socket.userId === first.user.id).length, 2);

    // Any frame, malformed too, reaches the account's sockets only.
    assert.deepEqual(
      (await client.call("POST", "/__dev/data-socket/push", { body: { userId: first.user.id, raw: "{pas du json" } })).body,
      { sent: 2 },
    );
    assert.equal(await a2.nth(2), "{pas du json");

    assert.deepEqual((await client.call("POST", "/__dev/data-socket/drop", { body: { userId: first.user.id } })).body, { dropped: 2 });
    await a1.gone();
    await a2.gone();
    assert.equal(b.closed, false);
    b.ws.close();
  });

  it("moves the clock forward, so that tokens expire without waiting", async () => {
    const { token } = await account();
    const before = Date.now();
    const answer = await client.call("POST", "/__dev/clock/advance", { body: { ms: 3_600_000 } });
    assert.ok(answer.body.now >= before + 3_600_000);
    assert.equal((await post(token, { type: "document.deleted", documentId: "x" })).status, 401);
    await client.call("POST", "/__dev/reset");
    assert.ok((await client.call("POST", "/__dev/clock/advance", { body: { ms: 0 } })).body.now < before + 60_000);
  });
});

describe("account room relay", () => {
  const client = useBackend();

  it("gives caret text to the phones of the room only, and lists the members", async () => {
    const user = await client.createUser();
    const { access_token } = await client.mintTokens({ userId: user.id });
    const base = client.backend().url.replace("http", "ws");
    const join = async (device: string) => {
      const listener = new Listener(
        new WebSocket(
          `${base}/ws/voice-recognition?device=${device}&device_instance=${device}-1&token=${access_token}&session=${user.professionalId}`,
        ),
      );
      await once(listener.ws, "open");
      return listener;
    };
    const desktop = await join("desktop");
    const web = await join("web");
    const phone = await join("mobile");
    const members = (await client.call("GET", "/__dev/rooms")).body;
    assert.deepEqual(members.map((member: any) => [member.device, member.role]).sort(), [
      ["desktop", "host"],
      ["mobile", "mobile"],
      ["web", "host"],
    ]);

    desktop.ws.send(JSON.stringify({ type: "relay", kind: "caret_context", detected: true, preview: "Texte" }));
    desktop.ws.send(JSON.stringify({ type: "relay", kind: "host_hello", device: "desktop" }));
    const framesOf = async (listener: Listener, type: string, count: number) => {
      for (let n = 1; ; n += 1) {
        await listener.nth(n);
        const events = listener.texts.map((text) => JSON.parse(text)).filter((frame) => frame.type === type);
        if (events.length >= count) return events;
      }
    };
    const phoneEvents = await framesOf(phone, "peer_event", 2);
    assert.deepEqual(
      phoneEvents.map((event) => event.payload.kind),
      ["caret_context", "host_hello"],
    );
    const webEvents = await framesOf(web, "peer_event", 1);
    assert.deepEqual(
      webEvents.map((event) => event.payload.kind),
      ["host_hello"],
    );
    for (const listener of [desktop, web, phone]) listener.ws.close();
  });
});
