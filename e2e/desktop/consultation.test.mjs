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
import { devCall, recordingOf, signedUpUser } from "./lib/backend.mjs";
import { TEXT_TARGET, asUser, dictate, focusedTarget, slotFree, spokenRoad, spokenWav } from "./lib/dictation-road.mjs";
import { click, handTokens, pathname, signOut, waitForElement, waitForSignedIn } from "./lib/app-page.mjs";
import { recordStreamsOf } from "./lib/sound-server.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;
const skipSideBySide = !existsSync(TEXT_TARGET) ? `not built: ${TEXT_TARGET}` : false;

// The editor's body (the page around it is "page-document").
const BODY = '[data-testid="document-page"]';
const OBSERVATION_HEADING = "Observation — serveur local";
const RECOVERABLE = "La transcription précédente a échoué. L’enregistrement est encore disponible : vous pouvez relancer.";
const SPOKEN = "Bonjour docteur, je tousse depuis trois jours et je n’ai pas de fièvre.";

const inPage = (session, script) => session.execute(`arguments[0]((() => { ${script} })())`);
const pageText = (session) => inPage(session, `return document.querySelector('${BODY}')?.textContent ?? "";`);
const shown = (session, selectors) =>
  inPage(session, `return ${JSON.stringify(selectors)}.filter((selector) => document.querySelector(selector) !== null);`);
// Every state a consultation shows once it has started, on a rail, the home page or the widget.
const CONSULTATION_STATES = ["listening", "generating", "success", "error", "regenerate", "retry", "raw-transcript", "copy"].map(
  (name) => `[data-testid="ambient-${name}"]`,
);
const ORB = '[data-testid="document-tool-rail"] [data-testid="dictation-orb-button"]';

/** Goes to `path` inside the page, as its own links do. */
const showPath = (session, path) =>
  inPage(session, `history.pushState({}, "", ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent("popstate"));`);

/** The rail's dictation mode, on its dictation tab. */
async function switchMode(session, wanted) {
  await inPage(session, `document.querySelector('[data-testid="rail-tab-dictation"]')?.click();`);
  const label = `[data-testid="document-tool-rail"] [data-testid="dictation-mode-label-${wanted}"][aria-pressed="true"]`;
  if (await inPage(session, `return document.querySelector('${label}') !== null;`)) return;
  await click(session, await waitForElement(session, '[data-testid="document-tool-rail"] [data-testid="dictation-mode-switch"]'));
  await waitForElement(session, label, { timeout: 5000 });
}

/** The rail's consultation tab, clicked in the page: the page may draw the rail again meanwhile. */
const openConsultationPanel = (session) =>
  waitFor(
    () =>
      inPage(
        session,
        `const tab = document.querySelector('[data-testid="rail-tab-consultation"]');
        tab?.click();
        return tab?.getAttribute("aria-selected") === "true";`,
      ),
    { what: "the consultation tab", timeout: 30000 },
  );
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

  /** A new document, its consultation tab, ready to start; answers the document and its start button. */
  async function openConsultationTab() {
    const { session } = road.app;
    const shownBefore = await pathname(session);
    await click(session, await waitForElement(session, '[data-testid="new-document-button"]'));
    const documentId = await waitFor(
      async () => {
        const now = await pathname(session);
        const id = /^\/documents\/([^/]+)$/.exec(now)?.[1];
        return now !== shownBefore && id !== "new" ? id : undefined;
      },
      { what: "the new document opened" },
    );
    await waitForElement(session, BODY);
    await openConsultationPanel(session);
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
    const start = await waitForElement(session, '[data-testid="ambient-orb-start"]').catch(async (error) => {
      const panel = await inPage(
        session,
        `return [...document.querySelectorAll('[data-testid="document-tool-rail"] [data-testid]')].map((node) => node.dataset.testid).join(" ");`,
      );
      throw new Error(`${error.message}; the rail shows: ${panel}`);
    });
    await waitFor(async () => inPage(session, `return document.querySelector('[data-testid="ambient-orb-start"]')?.disabled === false;`), {
      what: "the consultation ready to start",
      timeout: 10000,
    });
    return { documentId, start };
  }

  /** A new document, its consultation tab, and the listening started there; answers the document and its recording. */
  async function startConsultation() {
    const { session } = road.app;
    const { documentId, start } = await openConsultationTab();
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
    // The slot the page before the reload held is given back with the delivery.
    await waitFor(ambientSlotFree, { what: "the consultation slot free after the retry", timeout: 15000 });
  });
  it("« Annuler » while the recognition connection opens: no record stream after it, and nothing to recover after a reload", async () => {
    const { session } = road.app;
    const { start } = await openConsultationTab();
    await devCall("POST", "/__dev/recognition/faults", { action: "delay-handshake", delayMs: 2000 });
    await click(session, start);
    await click(session, await waitForElement(session, '[data-testid="ambient-cancel"]', { timeout: 1500 }));
    const pressedAt = Date.now();
    // The held handshake answers 2 s after the start; the watch goes on well past it.
    while (Date.now() - pressedAt < 5000) {
      assert.equal(await recordStreamsOf(road.app.pid), 0, `a record stream ${Date.now() - pressedAt} ms after « Annuler »`);
      await sleep(100);
    }
    await waitForElement(session, '[data-testid="ambient-orb-start"]');
    await waitFor(ambientSlotFree, { what: "the consultation slot free", timeout: 15000 });

    await session.execute("setTimeout(() => location.reload(), 50); arguments[0](true);");
    await sleep(1000);
    await waitForElement(session, BODY, { timeout: 30000 });
    await openConsultationPanel(session);
    await waitForElement(session, '[data-testid="ambient-orb-start"]', { timeout: 15000 });
    await sleep(1500);
    assert.deepEqual(await shown(session, CONSULTATION_STATES), [], "nothing offered after the reload");
  });

  it("another document opened after a consultation shows none of it, and none of its buttons writes its observation", async () => {
    const { session } = road.app;
    const { documentId, sessionId } = await startConsultation();
    await run("paplay", ["--device=micfeed", wav]);
    await finishConsultation("Angine. Amygdales rouges sans dépôt.");
    await assertObservation(documentId, sessionId);

    const { documentId: otherId } = await openConsultationTab();
    assert.deepEqual(await shown(session, CONSULTATION_STATES), [], "the other document shows the consultation");
    // Whatever the other document's rail offers besides a new start is pressed.
    await inPage(
      session,
      `document.querySelectorAll('[data-testid="document-tool-rail"] button:not([data-testid="ambient-orb-start"]):not([role="tab"])')
        .forEach((button) => button.disabled || button.click());`,
    );
    await openConsultationPanel(session);
    await sleep(2000);
    assert.ok(!(await pageText(session)).includes(OBSERVATION_HEADING), await pageText(session));
    const other = await asUser(road.token, "GET", `/api/v1/documents/${otherId}`);
    assert.ok(!other.text_content.includes(OBSERVATION_HEADING), other.text_content);
    const first = await asUser(road.token, "GET", `/api/v1/documents/${documentId}`);
    assert.equal(first.text_content.split(OBSERVATION_HEADING).length - 1, 1, first.text_content);
  });

  it("an assistant dictation in another document while the consultation ends: each document holds only its own text", async () => {
    const { session } = road.app;
    const { documentId, sessionId } = await startConsultation();
    await run("paplay", ["--device=micfeed", wav]);
    // The observation is held long enough for the dictation to run while it comes.
    await devCall("POST", "/__dev/ai/delay", { delayMs: 12000 });
    await finishConsultation("Otite moyenne aiguë droite. Tympan bombé.");
    await waitForElement(session, '[data-testid="ambient-generating"]', { timeout: 15000 });
    await waitFor(async () => (await recordsOf(sessionId)).length === 1, { what: "the transcription done", timeout: 30000 });

    const written = "<h2>Examen</h2><p>Patient <strong>asthénique</strong>, fièvre depuis deux jours.</p>";
    const other = await asUser(road.token, "POST", "/api/v1/documents", { title: "Autre patient", html_content: written });
    await showPath(session, `/documents/${other.id}`);
    await waitFor(
      async () => (await inPage(session, `return document.querySelector('${BODY}')?.innerHTML ?? "";`)).includes("asthénique"),
      {
        what: "the other document shown",
        timeout: 15000,
      },
    );
    await switchMode(session, "assistant");
    const orb = await waitForElement(session, ORB);
    await waitFor(() => inPage(session, `return document.querySelector('${ORB}')?.disabled === false;`), { what: "the orb ready" });
    const observationDone = async () => {
      const [record] = await recordsOf(sessionId);
      return (await asUser(road.token, "GET", `/api/v1/voice-recognition/history/${record.id}`)).final_text.startsWith(OBSERVATION_HEADING);
    };
    await dictate(road.app, {
      transcript: "remplace fièvre par toux",
      wav: spokenWav(road.profile, "Remplace fièvre par toux."),
      toggle: () => click(session, orb),
      // The consultation ends while the instruction is being recorded.
      during: () => waitFor(observationDone, { what: "the observation made", timeout: 30000 }),
    });
    await click(session, await waitForElement(session, '[data-testid="document-diff-confirm"]', { timeout: 30000 }));
    const made = written.replace("fièvre", "toux");
    await waitFor(async () => (await asUser(road.token, "GET", `/api/v1/documents/${other.id}`)).html_content === made, {
      what: "the dictation's text saved in the other document",
      timeout: 15000,
    });
    await waitFor(classicSlotFree, { what: "the dictation slot free", timeout: 15000 });

    // The consultation's own document takes the observation when it opens.
    await showPath(session, `/documents/${documentId}`);
    const own = await waitFor(
      async () => {
        const document = await asUser(road.token, "GET", `/api/v1/documents/${documentId}`);
        return document.text_content.includes(OBSERVATION_HEADING) ? document : null;
      },
      { what: "the observation in its own document", timeout: 20000 },
    );
    await sleep(1500);
    assert.equal(own.text_content.split(OBSERVATION_HEADING).length - 1, 1, own.text_content);
    assert.equal(
      (await asUser(road.token, "GET", `/api/v1/documents/${other.id}`)).html_content,
      made,
      "the other document as the dictation made it",
    );
    await waitFor(ambientSlotFree, { what: "the consultation slot free", timeout: 15000 });
    await waitFor(classicSlotFree, { what: "the dictation slot free", timeout: 15000 });
    await switchMode(session, "dictation");
  });

  it("a reload while listening closes the microphone within 2 s and offers the recording again", async () => {
    const { session } = road.app;
    const { sessionId } = await startConsultation();
    await run("paplay", ["--device=micfeed", wav]);
    assert.ok((await recordStreamsOf(road.app.pid)) > 0, "the consultation records");

    await session.execute("setTimeout(() => location.reload(), 50); arguments[0](true);");
    const reloadedAt = Date.now();
    const left = await waitFor(async () => ((await recordStreamsOf(road.app.pid)) === 0 ? Date.now() - reloadedAt : null), {
      what: "no record stream of ours in the sound server",
      timeout: 15000,
    });
    assert.ok(left <= 2000, `the record stream closed ${left} ms after the reload`);
    await waitForElement(session, BODY, { timeout: 30000 });
    await openConsultationPanel(session);
    await waitForElement(session, '[data-testid="ambient-error"]', { timeout: 15000 });
    assert.ok((await errorText(session)).includes(RECOVERABLE), await errorText(session));
    assert.ok(await waitForElement(session, '[data-testid="ambient-retry"]'));
    assert.ok((await recordingOf(sessionId)).sequence_numbers.length > 0, "the recording kept on the server");
    assert.ok(!(await ambientSlotFree()), "the slot held while the recording is offered again");
    await click(session, await waitForElement(session, '[data-testid="ambient-abandon"]'));
    await waitForElement(session, '[data-testid="ambient-orb-start"]', { timeout: 15000 });
    await waitFor(ambientSlotFree, { what: "the consultation slot free after « Abandonner »", timeout: 15000 });
  });

  // Last: the window is left on another account.
  it("a sign-out during a consultation, then another account: nothing of it shown, its recording kept on the server", async () => {
    const { session } = road.app;
    const { sessionId } = await startConsultation();
    await run("paplay", ["--device=micfeed", wav]);
    const heard = (await recordingOf(sessionId)).sequence_numbers.length;
    assert.ok(heard > 0, "chunks arrived");

    await signOut(session);
    const { user, tokens } = await signedUpUser("Paul", "Durand");
    await handTokens(road.app, tokens);
    await waitForSignedIn(session, user.email);
    // The page may start again on the new session.
    await sleep(3000);
    await waitForSignedIn(session, user.email);
    await waitFor(async () => (await recordStreamsOf(road.app.pid)) === 0, { what: "the microphone closed", timeout: 10000 });

    await click(session, await waitForElement(session, '[data-testid="new-document-button"]'));
    await waitForElement(session, BODY, { timeout: 30000 });
    await openConsultationPanel(session);
    await waitForElement(session, '[data-testid="ambient-orb-start"]', { timeout: 15000 });
    assert.deepEqual(await shown(session, CONSULTATION_STATES), [], "the new account's document rail");
    await session.execute(
      "window.history.pushState({}, '', '/'); window.dispatchEvent(new PopStateEvent('popstate')); arguments[0](true);",
    );
    await waitForElement(session, '[data-testid="tolvek-home-workspace"]', { timeout: 15000 });
    assert.deepEqual(await shown(session, CONSULTATION_STATES), [], "the new account's home page");
    const text = await inPage(session, "return document.body.textContent;");
    assert.ok(!text.includes("En écoute"), text);

    const kept = await recordingOf(sessionId);
    assert.ok(kept.sequence_numbers.length >= heard, "the first account's recording is still on the backend");
  });
});
