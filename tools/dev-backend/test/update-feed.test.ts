import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { useBackend } from "./helpers.ts";

const client = useBackend();

const feed = {
  version: "0.4.0",
  notes: "Corrections",
  pub_date: "2025-03-01T09:00:00Z",
  platforms: { "linux-x86_64": { url: "https://releases.exemple.fr/velkaro-tolvek", signature: "c2ln" } },
};

describe("update feed", () => {
  it("answers 204 until a feed is published, then the feed, and 204 again after reset", async () => {
    assert.equal((await client.call("GET", "/latest.json")).status, 204);
    assert.equal((await client.call("POST", "/__dev/update-feed", { body: feed })).status, 204);
    const served = await client.call("GET", "/latest.json");
    assert.equal(served.status, 200);
    assert.deepEqual(served.body, feed);
    await client.call("POST", "/__dev/reset");
    assert.equal((await client.call("GET", "/latest.json")).status, 204);
  });

  it("refuses a feed without a version or without a usable platform entry", async () => {
    for (const body of [
      { platforms: feed.platforms },
      { version: "0.4.0" },
      { version: "0.4.0", platforms: { "linux-x86_64": { url: "https://x" } } },
    ]) {
      assert.equal((await client.call("POST", "/__dev/update-feed", { body })).status, 400);
    }
    assert.equal((await client.call("GET", "/latest.json")).status, 204);
  });
});
