import assert from "node:assert/strict";
import { createHmac } from "node:crypto";
import { describe, it } from "node:test";
import { bearer, claimsOf, useBackend } from "./helpers.ts";

describe("access tokens", () => {
  const client = useBackend();

  it("carry the claims the application reads", async () => {
    const user = await client.createUser({
      email: "Claire.Martin@exemple.fr",
      firstName: "Claire",
      lastName: "Martin",
      workspaces: [
        { id: "ws-perso", name: "Cabinet", type: "personal" },
        { id: "ws-clinique", name: "Clinique", type: "team" },
      ],
    });
    const before = Math.floor(Date.now() / 1000);
    const { access_token } = await client.mintTokens({
      userId: user.id,
      workspaceId: "ws-clinique",
      expiresInSeconds: 120,
    });
    const claims = claimsOf(access_token);
    assert.equal(claims.sub, "claire.martin@exemple.fr");
    assert.equal(claims.email, "claire.martin@exemple.fr");
    assert.equal(claims.name, "Claire Martin");
    assert.equal(claims.uid, user.id);
    assert.equal(claims.pid, user.professionalId);
    assert.equal(claims.wid, "ws-clinique");
    assert.equal(claims.scope, "tolvek");
    assert.ok(claims.exp >= before + 120 && claims.exp <= before + 122, `exp ${claims.exp}`);
    const header = JSON.parse(Buffer.from(access_token.split(".")[0]!, "base64url").toString());
    assert.equal(header.alg, "HS256");
  });

  it("are accepted only when well signed and unexpired", async () => {
    const user = await client.createUser();
    const { access_token: valid } = await client.mintTokens({ userId: user.id, expiresInSeconds: 60 });
    const { access_token: expired } = await client.mintTokens({ userId: user.id, expiresInSeconds: -5 });
    const [head, payload, signature] = valid.split(".");
    const forgedClaims = Buffer.from(JSON.stringify({ ...claimsOf(valid), uid: "usr_autre" })).toString("base64url");
    const unsigned = `${Buffer.from(JSON.stringify({ alg: "none", typ: "JWT" })).toString("base64url")}.${payload}.`;
    const otherKey = createHmac("sha256", "une-autre-cle-de-signature-de-32-octets").update(`${head}.${payload}`).digest("base64url");

    const cases: Array<[string, Record<string, string>, number]> = [
      ["valid token", bearer(valid), 200],
      ["expired token", bearer(expired), 401],
      ["altered claims", bearer(`${head}.${forgedClaims}.${signature}`), 401],
      ["alg none", bearer(unsigned), 401],
      ["signed with another key", bearer(`${head}.${payload}.${otherKey}`), 401],
      ["no bearer scheme", { authorization: valid }, 401],
      ["no header", {}, 401],
    ];
    for (const [name, headers, status] of cases) {
      const answer = await client.call("GET", "/auth/me", { headers });
      assert.equal(answer.status, status, name);
      if (status === 401) assert.equal(answer.body.code, "INVALID_TOKEN", name);
    }
  });

  it("/auth/me answers the profile and workspaces", async () => {
    const user = await client.createUser({ firstName: "Paul", lastName: "Durand", avatarUrl: "https://exemple.fr/p.png" });
    const { access_token } = await client.mintTokens({ userId: user.id });
    const me = await client.call("GET", "/auth/me", { headers: bearer(access_token) });
    assert.equal(me.body.user.email, user.email);
    assert.deepEqual(me.body.professional, {
      id: user.professionalId,
      first_name: "Paul",
      last_name: "Durand",
      profile_picture_url: "https://exemple.fr/p.png",
    });
    assert.equal(me.body.workspaces.length, 1);
    assert.equal(me.body.workspaces[0].workspace_type, "personal");
  });
});

describe("refresh tokens", () => {
  const client = useBackend({ accessTokenTtlSeconds: 300 });

  it("rotate: each one works once and the new pair keeps the session's binding", async () => {
    const user = await client.createUser({
      workspaces: [
        { id: "ws-a", name: "A", type: "personal" },
        { id: "ws-b", name: "B", type: "team" },
      ],
    });
    const first = await client.mintTokens({ userId: user.id, workspaceId: "ws-a", expiresInSeconds: -1 });
    const connected = await client.call("POST", "/api/v1/workspaces/ws-b/connect", {
      headers: bearer((await client.mintTokens({ userId: user.id })).access_token),
    });
    assert.equal(connected.status, 200);

    const second = await client.call("POST", "/auth/refresh-token", { body: { refresh_token: first.refresh_token } });
    assert.equal(second.status, 200);
    assert.notEqual(second.body.refresh_token, first.refresh_token);
    const claims = claimsOf(second.body.access_token);
    assert.equal(claims.uid, user.id);
    assert.equal(claims.wid, "ws-a", "the connect of another session does not leak into this one");
    assert.ok(claims.exp > Date.now() / 1000 + 290);

    const replay = await client.call("POST", "/auth/refresh-token", { body: { refresh_token: first.refresh_token } });
    assert.equal(replay.status, 401);
    assert.equal(replay.body.code, "INVALID_REFRESH_TOKEN");

    const third = await client.call("POST", "/auth/refresh-token", { body: { refresh_token: second.body.refresh_token } });
    assert.equal(third.status, 200);
  });

  it("issue access tokens of the lifetime a test control sets, and say which one it replaced", async () => {
    const user = await client.createUser();
    const pair = await client.mintTokens({ userId: user.id });
    const set = await client.call("PUT", "/__dev/access-token-ttl", { body: { seconds: 60 } });
    assert.deepEqual([set.status, set.body], [200, { seconds: 300 }]);
    const refreshed = await client.call("POST", "/auth/refresh-token", { body: { refresh_token: pair.refresh_token } });
    const left = claimsOf(refreshed.body.access_token).exp - Date.now() / 1000;
    assert.ok(left > 55 && left <= 60, String(left));
    for (const seconds of [0, "60", null]) {
      assert.equal((await client.call("PUT", "/__dev/access-token-ttl", { body: { seconds } })).status, 400, String(seconds));
    }
    assert.deepEqual((await client.call("PUT", "/__dev/access-token-ttl", { body: { seconds: 300 } })).body, { seconds: 60 });
  });

  it("refuses missing, unknown and reset tokens", async () => {
    const user = await client.createUser();
    const pair = await client.mintTokens({ userId: user.id });
    for (const body of [{}, { refresh_token: "" }, { refresh_token: 42 }, { refresh_token: "inconnu" }]) {
      const answer = await client.call("POST", "/auth/refresh-token", { body });
      assert.equal(answer.status, 401, JSON.stringify(body));
    }
    assert.equal((await client.call("POST", "/__dev/reset")).status, 204);
    const afterReset = await client.call("POST", "/auth/refresh-token", { body: { refresh_token: pair.refresh_token } });
    assert.equal(afterReset.status, 401);
  });

  it("a connected workspace and a new scope carry over to later refreshes", async () => {
    const user = await client.createUser({
      workspaces: [
        { id: "ws-c", name: "C", type: "personal" },
        { id: "ws-d", name: "D", type: "team" },
      ],
    });
    const pair = await client.mintTokens({ userId: user.id, scope: "hub" });
    assert.equal(claimsOf(pair.access_token).scope, "hub");
    const rescoped = await client.call("POST", "/auth/scope", { headers: bearer(pair.access_token), body: { scope: "tolvek" } });
    assert.equal(rescoped.status, 200);
    assert.equal(claimsOf(rescoped.body.token).scope, "tolvek");
    const connected = await client.call("POST", "/api/v1/workspaces/ws-d/connect", { headers: bearer(rescoped.body.token) });
    assert.equal(claimsOf(connected.body.access_token).wid, "ws-d");

    const refreshed = await client.call("POST", "/auth/refresh-token", { body: { refresh_token: pair.refresh_token } });
    const claims = claimsOf(refreshed.body.access_token);
    assert.equal(claims.scope, "tolvek");
    assert.equal(claims.wid, "ws-d");
  });

  it("/auth/scope grants only the application's scope", async () => {
    const user = await client.createUser();
    const { access_token } = await client.mintTokens({ userId: user.id });
    const answer = await client.call("POST", "/auth/scope", { headers: bearer(access_token), body: { scope: "admin" } });
    assert.equal(answer.status, 400);
  });
});

describe("anonymous sessions", () => {
  const client = useBackend();

  it("each call opens a new session id", async () => {
    const first = await client.call("POST", "/auth/sessions/anonymous", { body: {} });
    const second = await client.call("POST", "/auth/sessions/anonymous", { body: {} });
    assert.equal(first.status, 201);
    assert.match(first.body.anon_id, /^[0-9a-f-]{36}$/);
    assert.notEqual(first.body.anon_id, second.body.anon_id);
    assert.ok(client.backend().context.store.isAnonymousSession(first.body.anon_id));
  });
});
