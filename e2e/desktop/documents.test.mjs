// A document written in the real application: "Nouveau document" creates and
// opens it, the physician types a title and a body with a bold word and
// leaves the page at once. The backend holds what was typed, formatting
// included, and after a restart the page shows it again.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { APP_BINARY, waitFor } from "./lib/process.mjs";
import { backendAnswers } from "./lib/backend.mjs";
import { asUser, signedInApp } from "./lib/dictation-road.mjs";
import { click, findElement, openApp, pathname, waitForElement, waitForSignedIn } from "./lib/app-page.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;
const TITLE = "Consultation de cardiologie";

async function typeInto(session, element, text) {
  await session.post(`/element/${element}/value`, { text });
}

const editorHtml = (session) => session.execute('arguments[0](document.querySelector(\'[data-testid="document-page"]\')?.innerHTML ?? "")');
const titleValue = (session) =>
  session.execute("arguments[0](document.querySelector('[data-testid=\"document-title-input\"]')?.value ?? null)");

describe("a document written in the application", { skip }, () => {
  let road;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
  });

  after(async () => road?.close());

  it("keeps the title and a bold word typed just before leaving, across a restart", async () => {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="new-document-button"]'));
    const documentId = await waitFor(async () => /^\/documents\/([^/]+)$/.exec(await pathname(session))?.[1], {
      what: "the new document opened",
    });
    assert.notEqual(documentId, "new");
    const created = await asUser(road.token, "GET", `/api/v1/documents/${documentId}`);
    assert.equal(created.title, "Sans titre");

    await typeInto(session, await waitForElement(session, '[data-testid="document-title-input"]'), TITLE);
    const body = await waitForElement(session, '[data-testid="document-page"]');
    await click(session, body);
    const bold = await findElement(session, '[role="toolbar"][aria-label="Mise en forme"] button[aria-label="Gras"]');
    await typeInto(session, body, "Douleur thoracique ");
    await click(session, bold);
    await typeInto(session, body, "irradiante");
    await click(session, bold);
    await typeInto(session, body, " depuis ce matin.");
    await waitFor(async () => (await editorHtml(session)).includes("<strong>irradiante</strong> depuis ce matin."), {
      what: "the bold word in the editor",
      timeout: 5000,
    }).catch(async (error) => {
      throw new Error(`${error.message}: ${await editorHtml(session)}`);
    });
    // Straight away, well within the autosave's quiet time.
    await click(session, await findElement(session, '[data-testid="sidebar-nav-documents"]'));
    await waitFor(async () => (await pathname(session)) === "/documents", { what: "the documents list" });

    const saved = await waitFor(
      async () => {
        const document = await asUser(road.token, "GET", `/api/v1/documents/${documentId}`);
        return document.title === TITLE && document.html_content.includes("<strong>irradiante</strong>") ? document : null;
      },
      { what: "the title and the bold word on the backend", timeout: 10000 },
    );
    assert.match(saved.html_content, /Douleur thoracique <strong>irradiante<\/strong> depuis ce matin\./);
    assert.match(saved.text_content, /Douleur thoracique irradiante depuis ce matin\./);
    assert.ok(!saved.html_content.includes("live-partial"), "no partial transcript stored");

    await road.app.close();
    road.app = await openApp(road.profile);
    const restarted = road.app.session;
    await waitForSignedIn(restarted, road.user.email);
    await click(restarted, await waitForElement(restarted, '[data-testid="sidebar-nav-documents"]'));
    await click(restarted, await waitForElement(restarted, '[data-testid="document-open"]'));
    await waitFor(async () => (await pathname(restarted)) === `/documents/${documentId}`, { what: "the document opened again" });
    await waitFor(async () => (await editorHtml(restarted)).includes("Douleur thoracique <strong>irradiante</strong> depuis ce matin."), {
      what: "the saved body on the page after the restart",
    });
    assert.equal(await titleValue(restarted), TITLE);
  });
});
