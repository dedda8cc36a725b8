import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import { recognitionOf } from "../src/recognition/service.ts";
import { bearer, useBackend } from "./helpers.ts";

const client = useBackend();
const HISTORY = "/api/v1/voice-recognition/history";

async function signedIn() {
  const user = await client.createUser();
  const { access_token } = await client.mintTokens({ userId: user.id });
  return { user, headers: bearer(access_token) };
}

/** A recording transcribed as the recognition socket does at `start_transcription`. */
function transcribed(owner: string, text: string, mode: "voice_dictation" | "assistant" = "voice_dictation") {
  const service = recognitionOf(client.backend().context);
  service.queueTranscript(text);
  const recording = service.startRecording(owner, "desktop");
  service.addChunk(recording, 1, Buffer.alloc(32000, 1));
  return service.transcribe(recording, mode);
}

describe("history", () => {
  beforeEach(async () => {
    await client.call("POST", "/__dev/reset");
  });

  it("lists the caller's own records with filters and pages, newest first", async () => {
    const { user, headers } = await signedIn();
    const a = transcribed(`user:${user.id}`, "Toux sèche depuis trois jours");
    const b = transcribed(`user:${user.id}`, "Rédige une lettre", "assistant");
    transcribed("user:quelqu-un-d-autre", "Toux grasse");
    b.createdAt = a.createdAt + 1000;

    const all = await client.call("GET", HISTORY, { headers });
    assert.deepEqual([all.body.total, all.body.limit, all.body.offset], [2, 20, 0]);
    assert.deepEqual(
      all.body.records.map((r: any) => r.id),
      [b.id, a.id],
    );
    const first = all.body.records[1];
    assert.deepEqual(
      [first.mode, first.raw_transcript, first.status, first.source_device, first.duration_ms, first.document_id],
      ["voice_dictation", "Toux sèche depuis trois jours", "success", "desktop", 1000, null],
    );
    assert.equal(Date.parse(first.audio_expires_at) - Date.parse(first.created_at), 24 * 3600 * 1000);

    const cases: [string, string[]][] = [
      ["?search=TOUX", [a.id]],
      ["?mode=assistant", [b.id]],
      ["?limit=1&offset=1", [a.id]],
      [`?from=${encodeURIComponent(new Date(b.createdAt).toISOString())}`, [b.id]],
    ];
    for (const [query, ids] of cases) {
      const page = await client.call("GET", `${HISTORY}${query}`, { headers });
      assert.deepEqual(
        page.body.records.map((r: any) => r.id),
        ids,
        query,
      );
    }
    assert.equal((await client.call("GET", `${HISTORY}?limit=-1`, { headers })).status, 400);
  });

  it("corrects, re-transcribes and deletes a record; another account gets 404", async () => {
    const { user, headers } = await signedIn();
    const record = transcribed(`user:${user.id}`, "Patient vu ce jour");
    const path = `${HISTORY}/${record.id}`;

    const patched = await client.call("PATCH", path, { headers, body: { final_text: "Patient vu ce matin", mode: "assistant" } });
    assert.deepEqual(
      [patched.body.final_text, patched.body.mode, patched.body.raw_transcript],
      ["Patient vu ce matin", "assistant", "Patient vu ce jour"],
    );
    assert.equal((await client.call("PATCH", path, { headers, body: { mode: "assistant" } })).status, 400);

    const retried = await client.call("POST", `${path}/retry`, { headers, body: { mode: "voice_dictation" } });
    assert.deepEqual([retried.status, retried.body.id, retried.body.recording_session_id], [202, record.id, record.recordingSessionId]);
    const after = await client.call("GET", path, { headers });
    assert.deepEqual([after.body.final_text, after.body.mode], ["Patient vu ce jour", "voice_dictation"]);

    const stranger = await signedIn();
    assert.deepEqual((await client.call("GET", path, { headers: stranger.headers })).body.code, "NOT_FOUND");
    assert.equal((await client.call("DELETE", HISTORY, { headers: stranger.headers, body: { ids: [record.id] } })).body.deleted, 0);

    assert.equal((await client.call("DELETE", path, { headers })).status, 204);
    assert.equal((await client.call("GET", path, { headers })).status, 404);
  });

  it("keeps the mark of a text received only in part until a new transcription, and refuses a mark that is no boolean", async () => {
    const { user, headers } = await signedIn();
    const record = transcribed(`user:${user.id}`, "Patient de 54 ans, douleur");
    const path = `${HISTORY}/${record.id}`;
    assert.equal((await client.call("GET", path, { headers })).body.incomplete, false);

    const marked = await client.call("PATCH", path, { headers, body: { final_text: "Patient de 54 ans", incomplete: true } });
    assert.deepEqual([marked.status, marked.body.incomplete, marked.body.final_text], [200, true, "Patient de 54 ans"]);
    const listed = await client.call("GET", HISTORY, { headers });
    assert.equal(listed.body.records[0].incomplete, true);
    assert.equal((await client.call("PATCH", path, { headers, body: { final_text: "x", incomplete: "oui" } })).status, 400);

    await client.call("POST", `${path}/retry`, { headers, body: {} });
    assert.equal((await client.call("GET", path, { headers })).body.incomplete, false);
  });

  it("answers 410 AUDIO_EXPIRED once the audio is no longer kept", async () => {
    const { user, headers } = await signedIn();
    const record = transcribed(`user:${user.id}`, "Texte");
    record.createdAt -= 24 * 3600 * 1000;
    const answer = await client.call("POST", `${HISTORY}/${record.id}/retry`, { headers, body: {} });
    assert.deepEqual([answer.status, answer.body.code], [410, "AUDIO_EXPIRED"]);
  });

  it("links records to documents, refuses a relink when asked, and forgets links of a deleted document", async () => {
    const { user, headers } = await signedIn();
    const record = transcribed(`user:${user.id}`, "Dictée liée");
    const link = (document_id: string | null, only_if_unlinked = false) =>
      client.call("PUT", `${HISTORY}/${record.id}/document`, { headers, body: { document_id, only_if_unlinked } });

    const document = await client.call("POST", "/api/v1/documents", { headers, body: { title: "Lettre" } });
    assert.equal((await link(document.body.id, true)).body.document_id, document.body.id);
    assert.equal((await link(document.body.id, true)).status, 200, "the same link again is accepted");
    const conflict = await link("autre-doc", true);
    assert.deepEqual([conflict.status, conflict.body.code], [409, "CONFLICT"]);

    const recordings = await client.call("GET", `/api/v1/voice-recognition/documents/${document.body.id}/recordings`, { headers });
    assert.deepEqual(
      recordings.body.records.map((r: any) => r.id),
      [record.id],
    );

    await client.call("DELETE", `/api/v1/documents/${document.body.id}`, { headers });
    assert.equal((await client.call("GET", `${HISTORY}/${record.id}`, { headers })).body.document_id, null);

    assert.equal((await link("x".repeat(201))).status, 400);
    assert.equal((await link(null)).body.document_id, null);
  });

  it("serves an anonymous session its own records", async () => {
    const anon = await client.call("POST", "/auth/sessions/anonymous");
    const headers = { "x-anonymous-session-id": anon.body.anon_id };
    const record = transcribed(`anon:${anon.body.anon_id}`, "Sans compte");
    assert.deepEqual(
      (await client.call("GET", HISTORY, { headers })).body.records.map((r: any) => r.id),
      [record.id],
    );
    assert.equal((await client.call("GET", HISTORY, { headers: { "x-anonymous-session-id": "inconnu" } })).status, 401);
  });
});
