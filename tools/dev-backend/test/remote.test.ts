import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { useBackend } from "./helpers.ts";

const BASE = "/api/v1/voice-recognition";
const publicKey = { kty: "EC", crv: "P-256", x: "eA", y: "eQ" };

describe("machines, pairing and the remote-control mailbox", () => {
  const client = useBackend();
  const signedIn = async () => {
    const user = await client.createUser();
    const { access_token } = await client.mintTokens({ userId: user.id });
    const headers = { authorization: `Bearer ${access_token}` };
    return { user, call: (method: string, path: string, body?: unknown) => client.call(method, `${BASE}${path}`, { body, headers }) };
  };
  const advance = (ms: number) => client.call("POST", "/__dev/clock/advance", { body: { ms } });

  it("lists the account's machines, online within 45 s of the last heartbeat", async () => {
    const { call } = await signedIn();
    const other = await signedIn();
    await call("PUT", "/machines", { id: "m1", name: "Ordinateur de Anne", os: "Linux", version: "Tolvek", online: true });
    assert.deepEqual((await call("GET", "/machines")).body.machines, [
      { id: "m1", name: "Ordinateur de Anne", os: "Linux", version: "Tolvek", online: true },
    ]);
    assert.deepEqual((await other.call("GET", "/machines")).body.machines, []);
    await advance(45_001);
    assert.equal((await call("GET", "/machines")).body.machines[0].online, false);
    await call("DELETE", "/machines/m1");
    assert.deepEqual((await call("GET", "/machines")).body.machines, []);
  });

  it("pairs only through the computer's decision, with one guess and a 60 s life", async () => {
    const { call } = await signedIn();
    await call("PUT", "/machines", { id: "m1", name: "Poste", os: "Linux", version: "Tolvek" });
    assert.equal((await call("POST", "/pairing-challenges", { machineId: "m2", publicKey })).status, 404);
    assert.equal((await call("POST", "/pairing-challenges", { machineId: "m1", publicKey: { ...publicKey, d: "secret" } })).status, 400);
    const made = await call("POST", "/pairing-challenges", { machineId: "m1", publicKey });
    assert.equal(made.status, 201);
    const { pairingId } = made.body.challenge;
    const intruder = await call("POST", "/pairing-challenges", { machineId: "m1", publicKey: { ...publicKey, x: "autre" } });
    assert.deepEqual([intruder.status, intruder.body.code], [409, "CHALLENGE_PENDING"]);
    assert.deepEqual((await call("GET", "/pairing-challenges/m1")).body.challenge.publicKey, publicKey);
    assert.equal((await call("POST", "/pairing-challenges/m1/guess", { pairingId, value: 42 })).status, 409);
    assert.equal((await call("POST", "/pairing-challenges/m1/options", { pairingId, options: [12, 12, 40] })).status, 400);
    assert.equal((await call("POST", "/pairing-challenges/m1/options", { pairingId, options: [12, 57, 40] })).status, 200);
    const seen = (await call("GET", "/pairing-challenges/m1")).body.challenge;
    assert.deepEqual(seen.options, [12, 57, 40]);
    assert.ok(!("correct" in seen));
    assert.equal((await call("POST", "/pairing-challenges/m1/guess", { pairingId, value: 13 })).status, 400);
    assert.equal((await call("POST", "/pairing-challenges/m1/guess", { pairingId, value: 57 })).status, 200);
    assert.equal((await call("POST", "/pairing-challenges/m1/guess", { pairingId, value: 12 })).status, 409);
    assert.equal((await call("POST", "/pairing-challenges/m1/result", { pairingId, result: "paired" })).status, 200);
    assert.equal((await call("GET", "/pairing-challenges/m1")).body.challenge.result, "paired");
    await advance(60_000);
    assert.equal((await call("GET", "/pairing-challenges/m1")).body.challenge, null);

    const again = (await call("POST", "/pairing-challenges", { machineId: "m1", publicKey })).body.challenge;
    assert.equal((await call("POST", "/pairing-challenges/m1/result", { pairingId: again.pairingId, result: "paired" })).status, 409);
    await call("DELETE", "/pairing-challenges/m1");
    assert.equal((await call("GET", "/pairing-challenges/m1")).body.challenge.result, "refused");
  });

  it("stamps, drains once and expires mailbox entries, and logs them", async () => {
    const { user, call } = await signedIn();
    const before = (await advance(0)).body.now;
    await call("POST", "/remote-control", { id: "c1", machineId: "m1", kind: "start", receivedAt: 1 });
    await call("POST", "/remote-control", { id: "c2", machineId: "m2", kind: "start" });
    const first = (await call("GET", "/remote-control/m1")).body;
    assert.deepEqual(
      first.commands.map((command: any) => command.id),
      ["c1"],
    );
    assert.ok(first.commands[0].receivedAt >= before);
    assert.deepEqual((await call("GET", "/remote-control/m1")).body.commands, []);
    await advance(60_001);
    assert.deepEqual((await call("GET", "/remote-control/m2")).body.commands, []);
    const log = (await client.call("GET", "/__dev/remote-control/log")).body.filter((entry: any) => entry.userId === user.id);
    assert.deepEqual(
      log.map((entry: any) => [entry.event, entry.id]),
      [
        ["received", "c1"],
        ["received", "c2"],
        ["drained", "c1"],
        ["expired", "c2"],
      ],
    );
  });
});
