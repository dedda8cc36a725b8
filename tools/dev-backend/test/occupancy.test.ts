import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { bearer, useBackend } from "./helpers.ts";

const occupant = (workstation: string, extra: Record<string, unknown> = {}) => ({
  workstation_id: workstation,
  workstation_kind: workstation.replace(/^ws-/, ""),
  mode: "dictation",
  surface: "in-app",
  activity_id: `act-${workstation}`,
  ...extra,
});

describe("occupancy slots", () => {
  const client = useBackend();
  const path = (slot: string) => `/api/v1/voice-recognition/occupancy/${slot}`;

  it("decides claims between workstations of one account, and keeps accounts apart", async () => {
    const alice = bearer((await client.mintTokens({ userId: (await client.createUser()).id })).access_token);
    const bob = bearer((await client.mintTokens({ userId: (await client.createUser()).id })).access_token);

    const steps: Array<[Record<string, string>, Record<string, unknown>, number, string]> = [
      [alice, occupant("ws-desktop"), 200, "free slot"],
      [alice, occupant("ws-desktop", { activity_id: "act-2" }), 200, "same workstation again"],
      [alice, occupant("ws-web-mobile"), 409, "another workstation"],
      [bob, occupant("ws-web-mobile"), 200, "another account's slot is its own"],
      [alice, occupant("ws-web-mobile", { steal: true }), 200, "take-over"],
      [alice, occupant("ws-desktop"), 409, "the former holder is now refused"],
    ];
    for (const [headers, body, status, label] of steps) {
      const answer = await client.call("PUT", path("classic"), { headers, body });
      assert.equal(answer.status, status, label);
      if (status === 409)
        assert.equal(answer.body.occupant.workstation_id, label === "another workstation" ? "ws-desktop" : "ws-web-mobile");
    }

    const held = await client.call("GET", path("classic"), { headers: alice });
    assert.deepEqual(held.body, occupant("ws-web-mobile"));
    assert.equal((await client.call("GET", path("ambient"), { headers: alice })).status, 204);

    // A late release from the workstation that lost the slot leaves the new holder in place.
    await client.call("DELETE", `${path("classic")}?workstation_id=ws-desktop`, { headers: alice });
    assert.equal((await client.call("GET", path("classic"), { headers: alice })).body.workstation_id, "ws-web-mobile");
    await client.call("DELETE", `${path("classic")}?workstation_id=ws-web-mobile`, { headers: alice });
    assert.equal((await client.call("GET", path("classic"), { headers: alice })).status, 204);
  });

  it("refuses anonymous callers, unknown slots and incomplete occupants", async () => {
    const anon = (await client.call("POST", "/auth/sessions/anonymous", { body: {} })).body.anon_id;
    const user = bearer((await client.mintTokens({ userId: (await client.createUser()).id })).access_token);
    const cases: Array<[Record<string, string>, string, unknown, number]> = [
      [{ "x-anonymous-session-id": anon }, path("classic"), occupant("ws-desktop"), 401],
      [user, path("tertiaire"), occupant("ws-desktop"), 404],
      [user, path("classic"), { ...occupant("ws-desktop"), workstation_id: "" }, 400],
      [user, path("classic"), { ...occupant("ws-desktop"), mode: "chant" }, 400],
    ];
    for (const [headers, target, body, status] of cases) {
      assert.equal((await client.call("PUT", target, { headers, body })).status, status, `${target} ${JSON.stringify(body)}`);
    }
  });
});
