import assert from "node:assert/strict";
import { request as httpRequest } from "node:http";
import { describe, it } from "node:test";
import { Router } from "../src/http.ts";
import { MIN_SIGNING_KEY_BYTES, TokenSigner, resolveSigningKey } from "../src/tokens.ts";
import { bearer, useBackend } from "./helpers.ts";

describe("CORS", () => {
  const client = useBackend({ extraOrigins: "http://localhost:4173/" });
  const preflightHeaders = (origin: string) => ({
    origin,
    "access-control-request-method": "POST",
    "access-control-request-headers": "authorization, content-type, x-anonymous-session-id",
  });

  it("answers preflights of the application's origins only", async () => {
    const cases: Array<[string, number]> = [
      ["tolvek://localhost", 204],
      ["http://localhost:5174", 204],
      ["http://localhost:4173", 204],
      ["https://malveillant.exemple", 403],
      ["http://localhost:9999", 403],
    ];
    for (const [origin, status] of cases) {
      const answer = await client.call("OPTIONS", "/auth/refresh-token", { headers: preflightHeaders(origin) });
      assert.equal(answer.status, status, origin);
      if (status === 204) {
        assert.equal(answer.headers.get("access-control-allow-origin"), origin);
        assert.equal(answer.headers.get("access-control-allow-credentials"), "true");
        assert.match(answer.headers.get("access-control-allow-methods") ?? "", /POST/);
        assert.match(answer.headers.get("access-control-allow-headers") ?? "", /x-anonymous-session-id/);
      } else {
        assert.equal(answer.headers.get("access-control-allow-origin"), null);
      }
    }
  });

  it("labels real answers for allowed origins and keeps the control API from other sites", async () => {
    const allowed = await client.call("POST", "/auth/sessions/anonymous", { headers: { origin: "tolvek://localhost" }, body: {} });
    assert.equal(allowed.headers.get("access-control-allow-origin"), "tolvek://localhost");
    const foreign = await client.call("POST", "/auth/sessions/anonymous", { headers: { origin: "https://malveillant.exemple" }, body: {} });
    assert.equal(foreign.headers.get("access-control-allow-origin"), null);

    for (const path of ["/__dev/reset", "/__dev/tokens"]) {
      const answer = await client.call("POST", path, { headers: { origin: "https://malveillant.exemple" }, body: {} });
      assert.equal(answer.status, 403, path);
    }
    assert.equal((await client.call("POST", "/__dev/reset", { headers: { origin: "http://localhost:5174" } })).status, 204);
  });
});

describe("fault injection", () => {
  const client = useBackend();

  it("answers the armed status for the next N calls of the path, then serves normally", async () => {
    await client.call("POST", "/__dev/faults", { body: { path: "/auth/sessions/anonymous", status: 503, count: 2 } });
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await client.call("POST", "/auth/sessions/anonymous", { body: {} })).status);
    assert.deepEqual(statuses, [503, 503, 201]);
  });

  it("lets the first calls through when asked, then answers the armed status", async () => {
    await client.call("POST", "/__dev/faults", { body: { path: "/auth/sessions/anonymous", status: 503, after: 1, count: 1 } });
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await client.call("POST", "/auth/sessions/anonymous", { body: {} })).status);
    assert.deepEqual(statuses, [201, 503, 201]);
  });

  it("limits a fault to its method and lets others through", async () => {
    await client.call("POST", "/__dev/faults", {
      body: { path: "/auth/me", method: "post", status: 500, body: { detail: "panne" } },
    });
    assert.equal((await client.call("GET", "/auth/me")).status, 401);
    const injected = await client.call("POST", "/auth/me");
    assert.deepEqual([injected.status, injected.body], [500, { detail: "panne" }]);
    assert.equal((await client.call("POST", "/auth/me")).status, 405);
  });

  it("drops the connection, or never answers until the client gives up", async () => {
    await client.call("POST", "/__dev/faults", { body: { path: "/auth/me", action: "drop" } });
    await assert.rejects(fetch(`${client.backend().url}/auth/me`), TypeError);

    await client.call("POST", "/__dev/faults", { body: { path: "/auth/me", action: "hang" } });
    await assert.rejects(
      fetch(`${client.backend().url}/auth/me`, { signal: AbortSignal.timeout(150) }),
      (error: Error) => error.name === "TimeoutError",
    );
    assert.equal((await client.call("GET", "/auth/me")).status, 401, "both faults were used up");
  });

  it("serves a delayed call as usual, after a call that came later", async () => {
    await client.call("POST", "/__dev/faults", { body: { path: "/auth/sessions/anonymous", action: "delay", ms: 400 } });
    const answered: string[] = [];
    const late = client.call("POST", "/auth/sessions/anonymous", { body: {} }).then((answer) => {
      answered.push("delayed");
      return answer;
    });
    assert.equal((await client.call("GET", "/auth/me")).status, 401);
    answered.push("prompt");
    const delayed = await late;
    assert.equal(delayed.status, 201);
    assert.ok(typeof delayed.body.anon_id === "string");
    assert.deepEqual(answered, ["prompt", "delayed"]);
  });

  it("holds a call until its fault is removed, and counts what each fault served", async () => {
    await client.call("DELETE", "/__dev/requests");
    const hold = (await client.call("POST", "/__dev/faults", { body: { path: "/auth/sessions/anonymous", action: "hold" } })).body.id;
    const refusal = (await client.call("POST", "/__dev/faults", { body: { path: "/auth/me", status: 503, after: 1, count: 10 } })).body.id;
    let answered = false;
    const held = client.call("POST", "/auth/sessions/anonymous", { body: {} }).then((answer) => {
      answered = true;
      return answer;
    });
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await client.call("GET", "/auth/me")).status);
    assert.deepEqual(statuses, [401, 503, 503]);
    const faults: Array<{ id: string; served: number }> = (await client.call("GET", "/__dev/faults")).body;
    const served = (id: string) => faults.find((fault) => fault.id === id)?.served;
    assert.deepEqual([served(hold), served(refusal)], [1, 2]);
    assert.equal(answered, false, "the held call waits");

    assert.equal((await client.call("DELETE", `/__dev/faults/${hold}`)).status, 204);
    assert.equal((await held).status, 201);
    assert.equal((await client.call("DELETE", `/__dev/faults/${hold}`)).status, 404);
    assert.equal((await client.call("GET", "/auth/me")).status, 503, "the other fault stays armed");
    const log = (await client.call("GET", "/__dev/requests")).body.filter((call: { path: string }) => call.path === "/auth/me");
    assert.deepEqual(
      log.map((call: { status: number }) => call.status),
      [401, 503, 503, 503],
    );
  });

  it("refuses malformed faults and forgets them all on reset", async () => {
    const invalid = [
      { path: "auth/me", status: 500 },
      { path: "/__dev/reset", status: 500 },
      { path: "/auth/me", status: 99 },
      { path: "/auth/me", action: "explode" },
      { path: "/auth/me", status: 500, count: 0 },
      { path: "/auth/me", status: 500, after: -1 },
      { path: "/auth/me", action: "delay" },
      { path: "/auth/me", action: "delay", ms: 0 },
    ];
    for (const body of invalid) {
      assert.equal((await client.call("POST", "/__dev/faults", { body })).status, 400, JSON.stringify(body));
    }
    await client.call("POST", "/__dev/faults", { body: { path: "/auth/me", status: 500, count: 5 } });
    await client.call("POST", "/__dev/reset");
    assert.deepEqual((await client.call("GET", "/__dev/faults")).body, []);
    assert.equal((await client.call("GET", "/auth/me")).status, 401);
  });
});

describe("workspaces", () => {
  const client = useBackend();

  it("lists only the caller's own and connects only to a member workspace", async () => {
    const alice = await client.createUser({ workspaces: [{ id: "ws-alice", name: "Alice", type: "personal" }] });
    const bob = await client.createUser({ workspaces: [{ id: "ws-bob", name: "Bob", type: "personal" }] });
    const token = (await client.mintTokens({ userId: alice.id })).access_token;

    const own = await client.call("GET", `/api/v1/workspaces?professional_id=${encodeURIComponent(alice.professionalId)}`, {
      headers: bearer(token),
    });
    assert.deepEqual(own.body, [{ id: "ws-alice", name: "Alice", workspace_type: "personal" }]);

    const cases: Array<[string, string, number]> = [
      ["GET", `/api/v1/workspaces?professional_id=${bob.professionalId}`, 403],
      ["POST", "/api/v1/workspaces/ws-bob/connect", 403],
      ["POST", "/api/v1/workspaces/ws-inconnu/connect", 404],
      ["POST", "/api/v1/workspaces/ws-alice/connect", 200],
    ];
    for (const [method, path, status] of cases) {
      assert.equal((await client.call(method, path, { headers: bearer(token) })).status, status, path);
    }
    assert.equal((await client.call("POST", "/api/v1/workspaces/ws-alice/connect")).status, 401);
  });
});

describe("routing and request log", () => {
  const client = useBackend();

  it("tells an unknown path from a wrong method and logs paths without their query", async () => {
    await client.call("DELETE", "/__dev/requests");
    assert.equal((await client.call("GET", "/api/v1/inconnu")).status, 404);
    assert.equal((await client.call("DELETE", "/auth/me")).status, 405);
    await client.call("GET", "/api/v1/workspaces?professional_id=secret");
    assert.deepEqual((await client.call("GET", "/__dev/requests")).body, [
      { method: "GET", path: "/api/v1/inconnu", status: 404 },
      { method: "DELETE", path: "/auth/me", status: 405 },
      { method: "GET", path: "/api/v1/workspaces", status: 401 },
    ]);
  });

  it("answers 400 to a body that is not JSON", async () => {
    const response = await fetch(`${client.backend().url}/auth/refresh-token`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: "{pas du json",
    });
    assert.equal(response.status, 400);
  });

  it("refuses WebSocket upgrades on paths no area serves", async () => {
    const status = await new Promise<number | undefined>((resolve, reject) => {
      const req = httpRequest(`${client.backend().url}/ws/inconnu`, {
        headers: { connection: "Upgrade", upgrade: "websocket" },
      });
      req.on("response", (response) => resolve(response.statusCode));
      req.on("upgrade", () => reject(new Error("upgraded")));
      req.on("error", reject);
      req.end();
    });
    assert.equal(status, 404);
  });

  it("refuses a route declared twice", () => {
    const handler = () => ({ status: 204 });
    assert.throws(
      () =>
        new Router([
          { method: "GET", pattern: "/a/:id", handler },
          { method: "GET", pattern: "/a/:id", handler },
        ]),
    );
  });
});

describe("signing key", () => {
  it("comes from the environment when long enough, else is refused; absent, a random one", () => {
    assert.throws(() => resolveSigningKey("trop-courte"), /au moins 32 octets/);
    const configured = "k".repeat(MIN_SIGNING_KEY_BYTES);
    assert.deepEqual(resolveSigningKey(configured), Buffer.from(configured));
    const first = resolveSigningKey(undefined);
    assert.equal(first.length, MIN_SIGNING_KEY_BYTES);
    assert.notDeepEqual(first, resolveSigningKey(""));
  });

  it("a token signed under one key is refused under another", () => {
    const claims = {
      sub: "a@b.fr",
      email: "a@b.fr",
      name: "",
      uid: "u",
      pid: "p",
      scope: "tolvek",
      sid: "s",
      typ: "access" as const,
      iat: 0,
      exp: 4_000_000_000,
    };
    const token = new TokenSigner(resolveSigningKey(undefined)).sign(claims);
    assert.equal(new TokenSigner(resolveSigningKey(undefined)).verify(token, 0), null);
  });
});
