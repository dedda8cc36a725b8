// Dictation into an open document, in the real application: the rail's orb
// starts and stops it while a phrase plays into the virtual microphone. In
// dictation mode the transcript is added once after what the document holds;
// in assistant mode a spoken instruction comes back as a proposal on the
// page, which cancelling undoes to the exact HTML and keeping saves.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { APP_BINARY, sleep, waitFor } from "./lib/process.mjs";
import { backendAnswers } from "./lib/backend.mjs";
import { asUser, slotFree as classicSlotFree, countOf, dictate, inPage, signedInApp, spokenWav } from "./lib/dictation-road.mjs";
import { click, findElement, findElementByXPath, pathname, waitForElement } from "./lib/app-page.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;

const BODY = '[data-testid="document-page"]';
const ORB = '[data-testid="document-tool-rail"] [data-testid="dictation-orb-button"]';

const editorHtml = (session) => inPage(session, `return document.querySelector('${BODY}')?.innerHTML ?? "";`);
const editorText = (session) => inPage(session, `return document.querySelector('${BODY}')?.textContent ?? "";`);

describe("dictation into an open document", { skip }, () => {
  let road;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
  });

  after(async () => road?.close());

  const slotFree = () => classicSlotFree(road.token);
  const documentOf = (id) => asUser(road.token, "GET", `/api/v1/documents/${id}`);

  /** One dictation started and stopped with the rail's orb, once the rail is ready for it. */
  async function dictateFromRail(transcript, spoken) {
    const { session } = road.app;
    await waitFor(slotFree, { what: "the dictation slot free", timeout: 15000 });
    const orb = await waitForElement(session, ORB);
    await waitFor(async () => await inPage(session, `return document.querySelector('${ORB}')?.disabled === false;`), {
      what: "the orb ready",
      timeout: 10000,
    });
    const toggle = () => click(session, orb);
    return dictate(road.app, { transcript, wav: spokenWav(road.profile, spoken), toggle });
  }

  async function switchMode(wanted) {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="document-tool-rail"] [data-testid="dictation-mode-switch"]'));
    await waitForElement(
      session,
      `[data-testid="document-tool-rail"] [data-testid="dictation-mode-label-${wanted}"][aria-pressed="true"]`,
      { timeout: 5000 },
    );
  }

  async function openFromList(title) {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="sidebar-nav-documents"]'));
    const row = await waitFor(
      () => findElementByXPath(session, `//button[@data-testid="document-open"][contains(., "${title}")]`).catch(() => null),
      { what: `"${title}" in the list`, timeout: 15000 },
    );
    await click(session, row);
    await waitForElement(session, BODY);
  }

  it("adds the transcript once after the text already there, and records it for the document", async () => {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="new-document-button"]'));
    const documentId = await waitFor(async () => /^\/documents\/([^/]+)$/.exec(await pathname(session))?.[1], {
      what: "the new document opened",
    });
    assert.notEqual(documentId, "new");
    const body = await waitForElement(session, BODY);
    await click(session, body);
    const typed = "Antécédents : aucun.";
    await session.post(`/element/${body}/value`, { text: typed });
    await waitFor(async () => (await documentOf(documentId)).text_content.includes(typed), {
      what: "the typed text saved",
      timeout: 10000,
    });

    const transcript = "Patient de 52 ans, tension normale, pas de fièvre.";
    const { sessionId } = await dictateFromRail(transcript, "Patient de cinquante-deux ans, tension normale, pas de fièvre.");

    await waitFor(async () => (await editorText(session)).includes(transcript), {
      what: "the transcript in the editor",
      timeout: 30000,
    }).catch(async (error) => {
      throw new Error(`${error.message}: ${await editorHtml(session)}`);
    });
    const item = await waitForElement(session, '[data-testid="activity-item"][data-status="done"]', { timeout: 30000 });
    assert.ok(item);
    // Nothing arrives a second time later.
    await sleep(1500);
    const shown = await editorText(session);
    assert.equal(countOf(shown, transcript), 1, shown);
    assert.ok(shown.indexOf(typed) < shown.indexOf(transcript), shown);
    assert.equal(await inPage(session, `return document.querySelectorAll('${BODY} .live-partial').length;`), 0, "no partial left");
    const items = await inPage(
      session,
      `return [...document.querySelectorAll('[data-testid="activity-item"]')].map((node) => node.dataset.status);`,
    );
    assert.deepEqual(items, ["done"]);

    const saved = await waitFor(
      async () => {
        const document = await documentOf(documentId);
        return document.text_content.includes(transcript) ? document : null;
      },
      { what: "the transcript saved", timeout: 15000 },
    );
    assert.equal(countOf(saved.text_content, transcript), 1, saved.text_content);
    assert.ok(saved.text_content.startsWith(typed), saved.text_content);
    assert.ok(!saved.html_content.includes("live-partial"), "no partial transcript stored");

    const { records } = await asUser(road.token, "GET", "/api/v1/voice-recognition/history");
    const record = records.find((r) => r.recording_session_id === sessionId);
    assert.ok(record, "the history record of the dictation");
    assert.equal(record.mode, "voice_dictation");
    await waitFor(
      async () => (await asUser(road.token, "GET", `/api/v1/voice-recognition/history/${record.id}`)).document_id === documentId,
      { what: "the record linked to the document", timeout: 15000 },
    );
    await waitFor(slotFree, { what: "the dictation slot free again", timeout: 15000 });
  });

  it("shows a spoken instruction as a proposal that cancelling undoes exactly and keeping saves", async () => {
    const { session } = road.app;
    const title = "Suivi fébrile";
    const created = await asUser(road.token, "POST", "/api/v1/documents", {
      title,
      html_content:
        "<h2>Examen</h2><p>Patient <strong>asthénique</strong>, fièvre depuis deux jours.</p><ul><li><p>Pas de toux</p></li></ul>",
    });
    await openFromList(title);
    await waitFor(async () => (await pathname(session)) === `/documents/${created.id}`, { what: "the document open" });
    await waitFor(async () => (await editorHtml(session)).includes("<strong>asthénique</strong>"), { what: "the body shown" });
    const before = await editorHtml(session);

    await switchMode("assistant");

    const instruction = "remplace fièvre par toux";
    const proposal = async () => {
      await dictateFromRail(instruction, "Remplace fièvre par toux.");
      await waitForElement(session, `${BODY} [data-testid="overlay-diff-removed"]`, { timeout: 30000 });
      await waitForElement(session, `${BODY} [data-testid="overlay-diff-added"]`);
      const marks = await inPage(
        session,
        `return [...document.querySelectorAll('${BODY} del, ${BODY} ins')].map((node) => node.localName + ':' + node.textContent.trim());`,
      );
      assert.deepEqual(marks, ["del:fièvre", "ins:toux"]);
      await waitForElement(session, '[data-testid="document-diff-bar"]');
    };

    await proposal();
    await click(session, await findElement(session, '[data-testid="document-diff-cancel"]'));
    await waitFor(async () => !(await editorHtml(session)).includes("diff-"), { what: "the proposal gone" });
    assert.equal(await editorHtml(session), before);
    await sleep(1500);
    assert.equal((await documentOf(created.id)).html_content, created.html_content, "the stored body untouched");
    await waitFor(slotFree, { what: "the dictation slot free", timeout: 15000 });

    await proposal();
    await click(session, await findElement(session, '[data-testid="document-diff-confirm"]'));
    const saved = await waitFor(
      async () => {
        const document = await documentOf(created.id);
        return document.html_content.includes("toux depuis deux jours") ? document : null;
      },
      { what: '"toux" saved', timeout: 15000 },
    );
    assert.ok(!saved.html_content.includes("fièvre"), saved.html_content);
    assert.ok(!/diff-|<del|<ins/.test(saved.html_content), saved.html_content);
    assert.equal(saved.html_content, created.html_content.replace("fièvre", "toux"), "the rest of the body as it was");

    // Back to plain dictation for whoever comes next.
    await switchMode("dictation");
  });
});
