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

  it("serves a published update file byte for byte and counts each download, until reset", async () => {
    const bytes = Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0, 1, 2, 255]);
    const publish = (name: string, base64: unknown) => client.call("POST", "/__dev/update-files", { body: { name, base64 } });
    const downloads = async () => (await client.call("GET", "/__dev/update-files/velkaro-tolvek-0.4.0")).body;

    assert.equal((await publish("velkaro-tolvek-0.4.0", bytes.toString("base64"))).status, 204);
    assert.deepEqual(await downloads(), { size: bytes.length, downloads: 0 });
    for (let i = 0; i < 2; i++) {
      const served = await fetch(`${client.backend().url}/updates/velkaro-tolvek-0.4.0`);
      assert.equal(served.status, 200);
      assert.deepEqual(Buffer.from(await served.arrayBuffer()), bytes);
    }
    assert.deepEqual(await downloads(), { size: bytes.length, downloads: 2 });

    // Published again: the new bytes, counted from zero.
    await publish("velkaro-tolvek-0.4.0", "AAE=");
    assert.deepEqual(await downloads(), { size: 2, downloads: 0 });

    await client.call("POST", "/__dev/reset");
    assert.equal((await fetch(`${client.backend().url}/updates/velkaro-tolvek-0.4.0`)).status, 404);
  });

  it("refuses an update file with an unusable name or content", async () => {
    for (const body of [
      { name: "../velkaro-tolvek", base64: "AAE=" },
      { name: "", base64: "AAE=" },
      { name: "velkaro-tolvek", base64: "pas du base64 !" },
      { name: "velkaro-tolvek" },
    ]) {
      assert.equal((await client.call("POST", "/__dev/update-files", { body })).status, 400, JSON.stringify(body));
    }
    assert.equal((await client.call("GET", "/__dev/update-files/velkaro-tolvek")).status, 404);
  });
});
