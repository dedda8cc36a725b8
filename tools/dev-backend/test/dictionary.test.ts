import assert from "node:assert/strict";
import { beforeEach, describe, it } from "node:test";
import { recognitionOf } from "../src/recognition/service.ts";
import { bearer, useBackend } from "./helpers.ts";

const client = useBackend();
const CORRECTIONS = "/api/post-processing/corrections/voice_dictation";
const VOCABULARY = "/api/post-processing/vocabulary/voice_dictation";

async function signedIn() {
  const user = await client.createUser();
  const { access_token } = await client.mintTokens({ userId: user.id });
  return { owner: `user:${user.id}`, headers: bearer(access_token) };
}

function transcribe(owner: string, text: string): string {
  const service = recognitionOf(client.backend().context);
  service.queueTranscript(text);
  const recording = service.startRecording(owner, "desktop");
  service.addChunk(recording, 1, Buffer.alloc(32000, 1));
  return service.transcribe(recording, "voice_dictation").rawTranscript;
}

describe("dictionary", () => {
  beforeEach(async () => {
    await client.call("POST", "/__dev/reset");
  });

  it("keeps one account's corrections: one id per wrong form, 400 for a blank field, 404 for an unknown id", async () => {
    const me = await signedIn();
    for (const body of [{ wrong_form: " ", correct_form: "x" }, { wrong_form: "x" }]) {
      assert.equal((await client.call("POST", CORRECTIONS, { headers: me.headers, body })).status, 400);
    }
    const made = await client.call("POST", CORRECTIONS, {
      headers: me.headers,
      body: { wrong_form: "amoxiciline", correct_form: "amoxicilline" },
    });
    assert.equal(made.status, 201);
    assert.deepEqual([made.body.status, made.body.source, made.body.occurrences], ["confirmed", "manual", 0]);
    const again = await client.call("POST", CORRECTIONS, {
      headers: me.headers,
      body: { wrong_form: "Amoxiciline", correct_form: "Amoxicilline" },
    });
    assert.equal(again.body.id, made.body.id);
    const learned = await client.call("POST", CORRECTIONS, {
      headers: me.headers,
      body: { wrong_form: "diabéte", correct_form: "diabète", confirmed: false, source: "auto" },
    });
    assert.deepEqual([learned.body.status, learned.body.source], ["learning", "auto"]);

    const other = await signedIn();
    assert.deepEqual((await client.call("GET", CORRECTIONS, { headers: other.headers })).body, { corrections: [] });
    const path = `/api/post-processing/corrections/id/${made.body.id}`;
    assert.equal((await client.call("DELETE", path, { headers: other.headers })).status, 404);
    assert.equal((await client.call("DELETE", path, { headers: me.headers })).status, 204);
    assert.equal((await client.call("DELETE", path, { headers: me.headers })).status, 404);
    assert.deepEqual(
      (await client.call("GET", CORRECTIONS, { headers: me.headers })).body.corrections.map((c: any) => c.wrong_form),
      ["diabéte"],
    );
  });

  it("keeps vocabulary terms once each", async () => {
    const me = await signedIn();
    assert.equal((await client.call("POST", VOCABULARY, { headers: me.headers, body: { term: "" } })).status, 400);
    const made = await client.call("POST", VOCABULARY, { headers: me.headers, body: { term: "Kardégic" } });
    assert.equal(made.status, 201);
    assert.equal((await client.call("POST", VOCABULARY, { headers: me.headers, body: { term: "kardégic" } })).body.id, made.body.id);
    assert.deepEqual(
      (await client.call("GET", VOCABULARY, { headers: me.headers })).body.terms.map((t: any) => t.term),
      ["Kardégic"],
    );
    assert.equal((await client.call("DELETE", `/api/post-processing/vocabulary/id/${made.body.id}`, { headers: me.headers })).status, 204);
    assert.equal((await client.call("DELETE", "/api/post-processing/vocabulary/id/voc_x", { headers: me.headers })).status, 404);
  });

  it("applies the account's confirmed corrections to its transcripts as whole words and counts the learning ones", async () => {
    const me = await signedIn();
    const post = (body: object) => client.call("POST", CORRECTIONS, { headers: me.headers, body });
    await post({ wrong_form: "amoxiciline", correct_form: "amoxicilline" });
    await post({ wrong_form: "ami", correct_form: "AMI" });
    await post({ wrong_form: "diabéte", correct_form: "diabète", confirmed: false, source: "auto" });
    assert.equal(
      transcribe(me.owner, "Amoxiciline pour un ami, pas amidon ; diabéte connu."),
      "amoxicilline pour un AMI, pas amidon ; diabéte connu.",
    );
    assert.equal(transcribe("user:autre", "amoxiciline"), "amoxiciline");
    const listed = (await client.call("GET", CORRECTIONS, { headers: me.headers })).body.corrections;
    assert.equal(listed.find((c: any) => c.wrong_form === "diabéte").occurrences, 1);
  });

  it("leaves a confirmed correction to its user when a learned pair names the same wrong form", async () => {
    const me = await signedIn();
    const post = (body: object) => client.call("POST", CORRECTIONS, { headers: me.headers, body });
    const mine = await post({ wrong_form: "kaliemie", correct_form: "kaliémie" });
    const learned = await post({ wrong_form: "Kaliemie", correct_form: "kaliémies", confirmed: false, source: "auto" });
    assert.equal(learned.status, 409);
    assert.notEqual(learned.body?.id, mine.body.id);
    const listed = (await client.call("GET", CORRECTIONS, { headers: me.headers })).body.corrections;
    assert.deepEqual(
      listed.map((c: any) => [c.id, c.correct_form, c.status]),
      [[mine.body.id, "kaliémie", "confirmed"]],
    );
    assert.equal(transcribe(me.owner, "kaliemie basse"), "kaliémie basse");
  });

  it("confirms a learned correction once it is met again, for the transcripts after", async () => {
    const me = await signedIn();
    await client.call("POST", CORRECTIONS, {
      headers: me.headers,
      body: { wrong_form: "diabéte", correct_form: "diabète", confirmed: false, source: "auto" },
    });
    assert.equal(transcribe(me.owner, "diabéte connu"), "diabéte connu");
    const [met] = (await client.call("GET", CORRECTIONS, { headers: me.headers })).body.corrections;
    assert.deepEqual([met.status, met.occurrences, met.source], ["confirmed", 1, "auto"]);
    assert.equal(transcribe(me.owner, "diabéte connu"), "diabète connu");
  });

  it("writes a preferred form as it stands, dollar signs included", async () => {
    const me = await signedIn();
    await client.call("POST", CORRECTIONS, { headers: me.headers, body: { wrong_form: "euros", correct_form: "$& ($1)" } });
    assert.equal(transcribe(me.owner, "dix euros"), "dix $& ($1)");
  });

  it("answers /edits with a queued answer as it stands and tells what it received", async () => {
    const me = await signedIn();
    const queued = {
      edits: [
        { anchor_before: "", old_text: "a", new_text: "b" },
        { anchor_before: "x", old_text: "", new_text: "y" },
      ],
    };
    assert.equal((await client.call("POST", "/__dev/ai/edits", { body: queued })).status, 201);
    const edits = (body: object) => client.call("POST", "/api/v1/ai-assistant/tolvek/edits", { headers: me.headers, body });
    assert.deepEqual((await edits({ window: "texte", caret: 2, instruction: "fais quelque chose" })).body, queued);
    assert.deepEqual((await edits({ window: "un mot", instruction: "remplace mot par terme" })).body.edits[0].new_text, "terme");
    assert.deepEqual((await client.call("GET", "/__dev/ai/edits")).body.received, [
      { window: "texte", caret: 2, instruction: "fais quelque chose" },
      { window: "un mot", caret: null, instruction: "remplace mot par terme" },
    ]);
  });
});
