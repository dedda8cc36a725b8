// An ambient consultation in the real application, signed in: started from
// the document rail while a phrase plays into the virtual microphone, then
// finished. The document takes the observation, the history record holds it
// as its final text, and the consultation slot is free again. Transcriptions
// that fail are asked again from the server's recording; a dictation from the
// tray while the consultation listens leaves the consultation's recording
// whole; a reload during the generation offers to start it again.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { APP_BINARY, run, sleep, waitFor } from "./lib/process.mjs";
import { devCall, recordingOf } from "./lib/backend.mjs";
import { TEXT_TARGET, asUser, dictate, focusedTarget, slotFree, spokenRoad } from "./lib/dictation-road.mjs";
import { click, pathname, waitForElement } from "./lib/app-page.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;
const skipSideBySide = !existsSync(TEXT_TARGET) ? `not built: ${TEXT_TARGET}` : false;

// The editor's body (the page around it is "page-document").
const BODY = '[data-testid="document-page"]';
const OBSERVATION_HEADING = "Observation — serveur local";
const RECOVERABLE = "La transcription précédente a échoué. L’enregistrement est encore disponible : vous pouvez relancer.";
const SPOKEN = "Bonjour docteur, je tousse depuis trois jours et je n’ai pas de fièvre.";

const inPage = (session, script) => session.execute(`arguments[0]((() => { ${script} })())`);
const pageText = (session) => inPage(session, `return document.querySelector('${BODY}')?.textContent ?? "";`);
const errorText = (session) => inPage(session, `return document.querySelector('[data-testid="ambient-error"]')?.textContent ?? "";`);

describe("an ambient consultation from the document rail", { skip }, () => {
  let road;
  let wav;
  let target;

  before(async () => {
    ({ road, wav } = await spokenRoad(SPOKEN));
  });

  after(async () => {
    target?.stop();
    await devCall("DELETE", "/__dev/recognition/faults").catch(() => undefined);
    await devCall("DELETE", "/__dev/ai/delay").catch(() => undefined);
    await road?.close();
  });

  const ambientSlotFree = async () => (await asUser(road.token, "GET", "/api/v1/voice-recognition/occupancy/ambient")) === null;
  const classicSlotFree = () => slotFree(road.token);
  const recordsOf = async (sessionId) =>
    (await asUser(road.token, "GET", "/api/v1/voice-recognition/history")).records.filter((r) => r.recording_session_id === sessionId);

  /** A new document, its consultation tab, and the listening started there; answers the document and its recording. */
  async function startConsultation() {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="new-document-button"]'));
    const documentId = await waitFor(async () => /^\/documents\/([^/]+)$/.exec(await pathname(session))?.[1], {
      what: "the new document opened",
    });
    assert.notEqual(documentId, "new");
    await waitForElement(session, BODY);
    await click(session, await waitForElement(session, '[data-testid="rail-tab-consultation"]'));
    // A consultation an earlier case left behind is given up first.
    const leftOver = await inPage(
      session,
      `
      const button = document.querySelector('[data-testid="ambient-abandon"], [data-testid="ambient-new"]');
      button?.click();
      return Boolean(button);`,
    );
    if (leftOver) await sleep(500);
    await waitFor(ambientSlotFree, { what: "the consultation slot free", timeout: 15000 });
    const start = await waitForElement(session, '[data-testid="ambient-orb-start"]');
    await waitFor(async () => inPage(session, `return document.querySelector('[data-testid="ambient-orb-start"]')?.disabled === false;`), {
      what: "the consultation ready to start",
      timeout: 10000,
    });
    const known = new Set((await devCall("GET", "/__dev/recordings")).map((r) => r.session_id));
    await click(session, start);
    await waitForElement(session, '[data-testid="ambient-listening"]', { timeout: 15000 });
    const recording = await waitFor(async () => (await devCall("GET", "/__dev/recordings")).find((r) => !known.has(r.session_id)), {
      what: "the consultation recording to start",
      timeout: 20000,
    });
    return { documentId, sessionId: recording.session_id };
  }

  async function finishConsultation(transcript) {
    const { session } = road.app;
    await devCall("POST", "/__dev/recognition/transcripts", { text: transcript });
    const finish = await waitForElement(session, '[data-testid="ambient-finish"]', { timeout: 5000 }).catch(async (error) => {
      throw new Error(`${error.message}; the consultation shows: ${await errorText(session)}`);
    });
    await click(session, finish);
  }

  /** The observation in the document, once, and the record that holds it. */
  async function assertObservation(documentId, sessionId) {
    const { session } = road.app;
    await waitForElement(session, '[data-testid="ambient-success"]', { timeout: 45000 });
    await waitFor(async () => (await pageText(session)).includes(OBSERVATION_HEADING), {
      what: "the observation in the document",
      timeout: 15000,
    });
    await sleep(1500);
    const shown = await pageText(session);
    assert.equal(shown.split(OBSERVATION_HEADING).length - 1, 1, shown);

    const saved = await waitFor(
      async () => {
        const document = await asUser(road.token, "GET", `/api/v1/documents/${documentId}`);
        return document.text_content.includes(OBSERVATION_HEADING) ? document : null;
      },
      { what: "the observation saved in the document", timeout: 15000 },
    );
    assert.equal(saved.text_content.split(OBSERVATION_HEADING).length - 1, 1, saved.text_content);

    const records = await recordsOf(sessionId);
    assert.equal(records.length, 1, "one history record");
    const [record] = records;
    assert.equal(record.mode, "ambient_transcription");
    await waitFor(
      async () =>
        (await asUser(road.token, "GET", `/api/v1/voice-recognition/history/${record.id}`)).final_text.startsWith(OBSERVATION_HEADING),
      { what: "the observation as the record’s final text", timeout: 15000 },
    );
    await waitFor(ambientSlotFree, { what: "the consultation slot free again", timeout: 15000 });
    return record;
  }

  async function assertWholeRecording(sessionId) {
    const recording = await recordingOf(sessionId);
    assert.equal(recording.duplicates, 0, "every chunk once");
    const sorted = [...recording.sequence_numbers].sort((a, b) => a - b);
    assert.ok(sorted.length > 0, "chunks arrived");
    assert.deepEqual(
      sorted,
      Array.from({ length: sorted.length }, (_, i) => i + 1),
      "no chunk missing",
    );
    return recording;
  }

  async function newConsultation() {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="ambient-new"]'));
    await waitForElement(session, '[data-testid="ambient-orb-start"]');
  }

  it("delivers the observation into the document and keeps it in the history", async () => {
    const { documentId, sessionId } = await startConsultation();
    await run("paplay", ["--device=micfeed", wav]);
    await finishConsultation("Le patient tousse depuis trois jours. Pas de fièvre.");
    await assertObservation(documentId, sessionId);
    await assertWholeRecording(sessionId);
    await newConsultation();
  });

  it("asks the kept recording again after two failed transcriptions", async () => {
    const { documentId, sessionId } = await startConsultation();
    await run("paplay", ["--device=micfeed", wav]);
    await devCall("POST", "/__dev/recognition/faults", { action: "fail-transcription", count: 2 });
    await finishConsultation("Toux sèche. Auscultation normale.");
    await assertObservation(documentId, sessionId);
    assert.equal((await recordingOf(sessionId)).transcription_starts, 3);
    await newConsultation();
  });

  it('after three failed transcriptions, "Relancer la transcription" delivers with one record', async () => {
    const { session } = road.app;
    const { documentId, sessionId } = await startConsultation();
    await run("paplay", ["--device=micfeed", wav]);
    await devCall("POST", "/__dev/recognition/faults", { action: "fail-transcription", count: 3 });
    await finishConsultation("Douleur abdominale. Abdomen souple.");
    await waitForElement(session, '[data-testid="ambient-error"]', { timeout: 30000 });
    const retry = await waitForElement(session, '[data-testid="ambient-retry"]');
    assert.equal(
      await inPage(session, `return document.querySelector('[data-testid="ambient-retry"]').textContent.trim();`),
      "Relancer la transcription",
    );
    await click(session, retry);
    await assertObservation(documentId, sessionId);
    assert.equal((await recordingOf(sessionId)).transcription_starts, 4);
    await newConsultation();
  });

  it(
    "lets a dictation from the tray run while the consultation listens, without a hole in its recording",
    { skip: skipSideBySide },
    async () => {
      const { documentId, sessionId } = await startConsultation();
      const startedAt = Date.now();
      await run("paplay", ["--device=micfeed", wav]);

      target = await focusedTarget(road.app);
      const transcript = "Ordonnance renouvelée pour trois mois.";
      const dictation = await dictate(road.app, { transcript, wav });
      await waitFor(() => target.read() === transcript, {
        what: `the dictation in the field (${JSON.stringify(target.read())})`,
        timeout: 30000,
      });
      await sleep(1500);
      assert.equal(target.read(), transcript, "the dictation delivered once");
      await waitFor(classicSlotFree, { what: "the dictation slot free", timeout: 15000 });
      await assertWholeRecording(dictation.sessionId);
      target.stop();
      target = null;

      // The consultation went on through the dictation.
      const { session } = road.app;
      await waitForElement(session, '[data-testid="ambient-listening"]');
      await run("paplay", ["--device=micfeed", wav]);
      const listenedMs = Date.now() - startedAt;
      await finishConsultation("Consultation de suivi. Traitement inchangé.");
      await assertObservation(documentId, sessionId);
      const recording = await assertWholeRecording(sessionId);
      assert.ok(
        recording.duration_ms >= listenedMs * 0.8,
        `the recording covers the consultation (${recording.duration_ms} ms of ${listenedMs})`,
      );
      assert.ok(recording.max_chunk_gap_ms < 2000, `no hole in the consultation's audio (${recording.max_chunk_gap_ms} ms)`);
      await newConsultation();
    },
  );

  it("after a reload during the generation, offers the recording again and the retry delivers", async () => {
    const { session } = road.app;
    const { documentId, sessionId } = await startConsultation();
    await run("paplay", ["--device=micfeed", wav]);
    await devCall("POST", "/__dev/ai/delay", { delayMs: 15000 });
    await finishConsultation("Céphalées depuis une semaine. Examen neurologique normal.");
    await waitForElement(session, '[data-testid="ambient-generating"]', { timeout: 15000 });
    await waitFor(async () => (await recordsOf(sessionId)).length === 1, { what: "the transcription done", timeout: 30000 });

    await session.execute("setTimeout(() => location.reload(), 50); arguments[0](true);");
    await sleep(1000);
    await waitForElement(session, BODY, { timeout: 30000 });
    await click(session, await waitForElement(session, '[data-testid="rail-tab-consultation"]'));
    await waitForElement(session, '[data-testid="ambient-error"]', { timeout: 15000 });
    assert.ok((await errorText(session)).includes(RECOVERABLE), await errorText(session));
    await devCall("DELETE", "/__dev/ai/delay");
    await click(session, await waitForElement(session, '[data-testid="ambient-retry"]'));
    // The window forgot its consultation session: the open document takes the observation.
    await waitForElement(session, '[data-testid="ambient-success"]', { timeout: 45000 });
    await waitFor(async () => (await pageText(session)).includes(OBSERVATION_HEADING), {
      what: "the observation in the document",
      timeout: 15000,
    });
    assert.equal((await recordsOf(sessionId)).length, 1, "one history record");
    await waitFor(
      async () => (await asUser(road.token, "GET", `/api/v1/documents/${documentId}`)).text_content.includes(OBSERVATION_HEADING),
      { what: "the observation saved", timeout: 15000 },
    );
  });
});
