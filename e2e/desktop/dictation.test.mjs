// One dictation from the tray to the focused application, in the real
// application: the small GTK program holds the focus, the tray item starts
// the dictation, a spoken phrase plays into the virtual microphone, the tray
// item stops it, and the text the backend transcribes lands once in the
// program's field. The backend then holds the record, its archive document
// and their link, and the dictation slot is free.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { APP_BINARY, sleep, waitFor } from "./lib/process.mjs";
import { devCall, recordingOf } from "./lib/backend.mjs";
import { TEXT_TARGET, asUser, slotFree as classicSlotFree, dictate, focusedTarget, spokenRoad } from "./lib/dictation-road.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : !existsSync(TEXT_TARGET) ? `not built: ${TEXT_TARGET}` : false;
const SPOKEN = "Patient de cinquante-deux ans, tension normale, pas de fièvre.";

describe("a dictation from the tray into another application", { skip }, () => {
  let road;
  let wav;
  let target;

  before(async () => {
    ({ road, wav } = await spokenRoad(SPOKEN));
  });

  after(async () => {
    target?.stop();
    await road?.close();
  });

  async function newTarget() {
    target?.stop();
    target = await focusedTarget(road.app);
    return target.read;
  }

  const slotFree = () => classicSlotFree(road.token);

  async function assertDelivered(read, expected, sessionId, mode) {
    await waitFor(() => read() === expected, { what: `the text in the field (${JSON.stringify(read())})`, timeout: 30000 });
    // Nothing arrives a second time later.
    await sleep(1500);
    assert.equal(read(), expected);

    const recording = await recordingOf(sessionId);
    assert.equal(recording.duplicates, 0, "every chunk once");
    const sorted = [...recording.sequence_numbers].sort((a, b) => a - b);
    assert.deepEqual(
      sorted,
      Array.from({ length: sorted.length }, (_, i) => i + 1),
      "no chunk missing",
    );

    const { records } = await asUser(road.token, "GET", "/api/v1/voice-recognition/history");
    const record = records.find((r) => r.recording_session_id === sessionId);
    assert.ok(record, "the history record of the dictation");
    assert.equal(record.mode, mode);
    const documentId = await waitFor(
      async () => (await asUser(road.token, "GET", `/api/v1/voice-recognition/history/${record.id}`)).document_id,
      { what: "the record linked to its document", timeout: 15000 },
    );
    const document = await asUser(road.token, "GET", `/api/v1/documents/${documentId}`);
    assert.equal(document.title, "Sans titre");
    assert.ok(JSON.stringify(document).includes(JSON.stringify(expected.slice(0, 24)).slice(1, -1)), "the archive holds the text");
    await waitFor(slotFree, { what: "the dictation slot free again", timeout: 15000 });
  }

  it("delivers the transcript once and archives it", async () => {
    const read = await newTarget();
    const transcript = "Patient de 52 ans, tension normale, pas de fièvre.";
    const { sessionId } = await dictate(road.app, { transcript, wav });
    await assertDelivered(read, transcript, sessionId, "voice_dictation");
  });

  it("delivers the restructured text of a dictation spoken in assistant mode", async () => {
    const read = await newTarget();
    const body = "patient de 52 ans, tension normale";
    const { sessionId } = await dictate(road.app, { transcript: `Mode assistant, ${body}`, wav });
    await waitFor(() => read() !== "", { what: "a text in the field", timeout: 30000 });
    // The backend's restructured text, not the words that were spoken.
    assert.match(read(), /^Compte rendu — serveur local/);
    assert.ok(!read().includes("Mode assistant"), read());
    await assertDelivered(read, read(), sessionId, "assistant");
    // Back to plain dictation for whoever comes next.
    await dictate(road.app, { transcript: "Mode dictée", wav });
    await waitFor(slotFree, { what: "the slot free", timeout: 15000 });
  });

  it("loses no chunk and doubles none when the recognition link drops twice", async () => {
    const read = await newTarget();
    const transcript = "Auscultation pulmonaire sans particularité.";
    // Each cut waits for a link to cut: the first one opens only once the
    // start is through, and the next only once the client has come back.
    const during = async () => {
      for (let i = 0; i < 2; i += 1) {
        await sleep(900);
        await waitFor(async () => (await devCall("POST", "/__dev/recognition/faults", { action: "drop" })).cut > 0, {
          what: `a recording link to cut (cut ${i + 1})`,
          timeout: 10000,
          interval: 50,
        });
      }
    };
    const { sessionId } = await dictate(road.app, { transcript, wav, during });
    await assertDelivered(read, transcript, sessionId, "voice_dictation");
  });
});
