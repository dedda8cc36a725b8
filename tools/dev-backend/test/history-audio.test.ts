import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import { bearer, useBackend } from "./helpers.ts";

const client = useBackend();
const HISTORY = "/api/v1/voice-recognition/history";

async function seeded(records: Record<string, unknown>[]) {
  const user = await client.createUser();
  const { access_token } = await client.mintTokens({ userId: user.id });
  const answer = await client.call("POST", "/__dev/history/records", { body: { userId: user.id, records } });
  assert.equal(answer.status, 201);
  return { headers: bearer(access_token), records: answer.body.records as any[] };
}

const audio = (path: string, headers: Record<string, string> = {}) => fetch(`${client.backend().url}${path}`, { headers });

describe("history audio", () => {
  beforeEach(async () => {
    await client.call("POST", "/__dev/reset");
  });

  it("serves the assembled WAV behind a signed link, whole or by Range, without a bearer", async () => {
    const { records } = await seeded([{ final_text: "Toux", audio_seconds: 1 }]);
    const url: string = records[0].audio_url;
    assert.match(url, /\/audio\?expires=\d+&signature=/);

    const whole = await audio(url);
    assert.deepEqual([whole.status, whole.headers.get("content-type"), whole.headers.get("accept-ranges")], [200, "audio/wav", "bytes"]);
    const bytes = Buffer.from(await whole.arrayBuffer());
    assert.equal(bytes.length, 44 + 32000);
    assert.equal(bytes.toString("ascii", 0, 4), "RIFF");

    const cases: [string, number, string | null, number][] = [
      ["bytes=0-43", 206, `bytes 0-43/${bytes.length}`, 44],
      ["bytes=32000-", 206, `bytes 32000-${bytes.length - 1}/${bytes.length}`, 44],
      ["bytes=-10", 206, `bytes ${bytes.length - 10}-${bytes.length - 1}/${bytes.length}`, 10],
      ["bytes=0-999999", 206, `bytes 0-${bytes.length - 1}/${bytes.length}`, bytes.length],
      [`bytes=${bytes.length}-`, 416, `bytes */${bytes.length}`, 0],
    ];
    for (const [range, status, contentRange, length] of cases) {
      const part = await audio(url, { range });
      const body = Buffer.from(await part.arrayBuffer());
      assert.deepEqual([part.status, part.headers.get("content-range"), body.length], [status, contentRange, length], range);
      if (status === 206)
        assert.deepEqual(body, bytes.subarray(Number(contentRange!.split(/[ -]/)[1]), Number(contentRange!.split(/[ -]/)[1]) + length));
    }
  });

  it("refuses a bad or expired signature with 403 and a deleted record with 404", async () => {
    const { headers, records } = await seeded([
      { final_text: "Un", audio_seconds: 1 },
      { final_text: "Deux", audio_seconds: 1 },
    ]);
    const [first, second] = records;
    const url = new URL(first.audio_url, "http://x");
    const forged = (change: (query: URLSearchParams) => void) => {
      const query = new URLSearchParams(url.search);
      change(query);
      return `${url.pathname}?${query}`;
    };
    const refusals = [
      forged((q) => q.set("signature", `${q.get("signature")!.slice(0, -2)}AA`)),
      forged((q) => q.set("expires", String(Number(q.get("expires")) + 1000))),
      forged((q) => q.delete("signature")),
      // Another record's signature does not open this one.
      `${url.pathname}?${new URL(second.audio_url, "http://x").searchParams}`,
    ];
    for (const path of refusals) assert.equal((await audio(path)).status, 403, path);

    const backend = client.backend();
    const realNow = backend.context.now;
    backend.context.now = () => realNow() + 2 * 3600 * 1000;
    try {
      assert.equal((await audio(first.audio_url)).status, 403, "the link has expired");
    } finally {
      backend.context.now = realNow;
    }

    assert.equal((await client.call("DELETE", `${HISTORY}/${first.id}`, { headers })).status, 204);
    assert.equal((await audio(first.audio_url)).status, 404);
  });

  it("seeds records as given, and expiring the audio stops both playback and retry", async () => {
    const { headers, records } = await seeded([
      { status: "failed", audio_seconds: 1, retry_transcript: "Texte retrouvé", created_at: "2025-03-01T08:00:00.000Z" },
      { mode: "assistant", final_text: "Lettre" },
    ]);
    const [failed, plain] = records;
    assert.deepEqual(
      [failed.status, failed.final_text, failed.duration_ms, failed.created_at],
      ["failed", "", 1000, "2025-03-01T08:00:00.000Z"],
    );
    assert.deepEqual([plain.mode, plain.status, plain.audio_url], ["assistant", "success", null]);

    // Created long ago: its usual 24 h are over.
    assert.equal((await client.call("POST", `${HISTORY}/${failed.id}/retry`, { headers, body: {} })).status, 410);

    const {
      records: [fresh],
    } = await seeded([{ status: "failed", audio_seconds: 1, retry_transcript: "Texte retrouvé" }]);
    const user = await client.call("GET", "/__dev/users");
    const owner = user.body.at(-1);
    const { access_token } = await client.mintTokens({ userId: owner.id });
    const own = bearer(access_token);
    const retried = await client.call("POST", `${HISTORY}/${fresh.id}/retry`, { headers: own, body: {} });
    assert.equal(retried.status, 202);
    assert.equal((await client.call("GET", `${HISTORY}/${fresh.id}`, { headers: own })).body.final_text, "Texte retrouvé");

    const expired = await client.call("POST", `/__dev/history/records/${fresh.id}/expire-audio`);
    assert.ok(Date.parse(expired.body.audio_expires_at) <= Date.now());
    assert.equal((await audio(fresh.audio_url)).status, 410);
    const again = await client.call("POST", `${HISTORY}/${fresh.id}/retry`, { headers: own, body: {} });
    assert.deepEqual([again.status, again.body.code], [410, "AUDIO_EXPIRED"]);
    assert.equal(
      (await client.call("GET", `${HISTORY}/${fresh.id}`, { headers: own })).body.audio_expires_at,
      expired.body.audio_expires_at,
    );
  });
});
