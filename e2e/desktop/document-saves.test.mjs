// A document's text on its way to the backend, in the real application: a
// quit from the tray straight after typing, a save the backend refuses and
// then takes, clinical notation dictated and pasted, and a title-only update
// while the document cannot be read. In every case the backend ends up with
// what the physician wrote, and never with less.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { APP_BINARY, sleep, waitFor } from "./lib/process.mjs";
import { backendAnswers, devCall } from "./lib/backend.mjs";
import { clickMenuItem } from "./lib/dbus.mjs";
import { asUser, dictate, inPage, signedInApp, slotFree, spokenWav, TOOLS } from "./lib/dictation-road.mjs";
import { click, openApp, pathname, waitForElement, waitForSignedIn } from "./lib/app-page.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;
const CLIPBOARD_PEER = path.join(TOOLS, "clipboard-peer");

const BODY = '[data-testid="document-page"]';
const ORB = '[data-testid="document-tool-rail"] [data-testid="dictation-orb-button"]';
const UNSAVED = '[data-testid="document-unsaved"]';
const NOTATION = "TA 12*8*3 mmHg, # 3 comprimés, <et> poids";

const editorText = (session) => inPage(session, `return document.querySelector('${BODY}')?.textContent ?? "";`);
const editorHtml = (session) => inPage(session, `return document.querySelector('${BODY}')?.innerHTML ?? "";`);
const shown = (session, selector) => inPage(session, `return document.querySelector('${selector}') !== null;`);

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

describe("a document's text on its way to the backend", { skip }, () => {
  let road;
  let dir;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    dir = mkdtempSync(path.join(os.tmpdir(), "tolvek-saves-"));
    road = await signedInApp();
  });

  after(async () => {
    await devCall("DELETE", "/__dev/faults").catch(() => undefined);
    await road?.close();
  });

  const documentOf = (id) => asUser(road.token, "GET", `/api/v1/documents/${id}`);
  /** The stored document read through the list, for while its own address is refused. */
  const listedDocument = async (id) => (await asUser(road.token, "GET", "/api/v1/documents")).documents.find((one) => one.id === id);
  const savedText = async (id, text) => (await documentOf(id)).text_content.includes(text);

  /** A new document from the list's button, open with the caret in its body. */
  async function newDocument() {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="sidebar-nav-documents"]'));
    await click(session, await waitForElement(session, '[data-testid="new-document-button"]'));
    const id = await waitFor(async () => /^\/documents\/([^/]+)$/.exec(await pathname(session))?.[1], {
      what: "the new document opened",
    });
    assert.notEqual(id, "new");
    const body = await waitForElement(session, BODY);
    await click(session, body);
    return { id, body };
  }

  const typeInto = (body, text) => road.app.session.post(`/element/${body}/value`, { text });

  it("keeps the text typed just before « Quitter » in the tray, across the restart", async () => {
    const { id, body } = await newDocument();
    const typed = "Allergie connue à la pénicilline.";
    await typeInto(body, typed);
    await sleep(200);
    const { pid } = road.app;
    await clickMenuItem(pid, "Quitter");
    await waitFor(() => !processAlive(pid), { what: "the application to end", timeout: 15000 });
    await road.app.close().catch(() => undefined);

    road.app = await openApp(road.profile);
    await waitForSignedIn(road.app.session, road.user.email);
    await waitFor(() => savedText(id, typed), { what: "the typed text on the backend", timeout: 20000 });
  });

  it("shows « Non enregistré » while the backend refuses the last save, and sends it once it is back", async () => {
    const { session } = road.app;
    const { id, body } = await newDocument();
    await typeInto(body, "Premier jet.");
    await waitFor(() => savedText(id, "Premier jet."), { what: "the first text saved", timeout: 15000 });

    await devCall("POST", "/__dev/faults", { method: "PUT", path: `/api/v1/documents/${id}`, status: 503, count: 1000 });
    await typeInto(body, " Suite refusée.");
    await waitFor(() => shown(session, UNSAVED), { what: "« Non enregistré »", timeout: 15000 });
    assert.match(await inPage(session, `return document.querySelector('${UNSAVED}').textContent;`), /Non enregistré/);
    assert.equal(await savedText(id, "Suite refusée."), false);

    await devCall("DELETE", "/__dev/faults");
    // No keystroke from here: the retry alone brings the text over.
    await waitFor(() => savedText(id, "Premier jet. Suite refusée."), { what: "the refused text saved", timeout: 40000 });
    await waitFor(async () => !(await shown(session, UNSAVED)), { what: "« Non enregistré » gone", timeout: 10000 });
  });

  /** One dictation started and stopped with the rail's orb. */
  async function dictateFromRail(transcript, spoken) {
    const { session } = road.app;
    await waitFor(() => slotFree(road.token), { what: "the dictation slot free", timeout: 15000 });
    const orb = await waitForElement(session, ORB);
    await waitFor(() => inPage(session, `return document.querySelector('${ORB}')?.disabled === false;`), { what: "the orb ready" });
    await dictate(road.app, { transcript, wav: spokenWav(road.profile, spoken), toggle: () => click(session, orb) });
  }

  const faultServed = async (faultId) => (await devCall("GET", "/__dev/faults")).find((fault) => fault.id === faultId)?.served ?? 0;
  const callsTo = async (wanted) => (await devCall("GET", "/__dev/requests")).filter((call) => wanted(call.path));

  it("a title-only update while the document cannot be read leaves the body on the server as it was, and the title follows", async () => {
    const { id, body } = await newDocument();
    const documentPath = `/api/v1/documents/${id}`;
    const typed = "Examen clinique normal.";
    await typeInto(body, typed);
    await waitFor(() => savedText(id, typed), { what: "the typed text saved", timeout: 15000 });
    // The automatic title follows the dictation: held at its first call
    // until the dictated text is saved and the dictation is over.
    const { id: chatHold } = await devCall("POST", "/__dev/faults", { method: "POST", path: "/api/v1/chat", action: "hold" });
    const transcript = "Pas de souffle cardiaque.";
    await dictateFromRail(transcript, "Pas de souffle cardiaque.");
    await waitFor(() => savedText(id, transcript), { what: "the dictated text saved", timeout: 30000 });
    await waitFor(async () => (await faultServed(chatHold)) === 1, { what: "the automatic title held", timeout: 15000 });
    await waitFor(() => slotFree(road.token), { what: "the dictation slot free again", timeout: 15000 });
    const before = await documentOf(id);
    assert.equal(before.title, "Sans titre");

    // From here the titler alone reads the document: once to see that it is
    // still untitled, then inside its title-only update. That second read is
    // refused, and so is every read after it until the fault is removed.
    await devCall("DELETE", "/__dev/requests");
    const { id: refusal } = await devCall("POST", "/__dev/faults", {
      method: "GET",
      path: documentPath,
      status: 503,
      after: 1,
      count: 1000,
    });
    await devCall("DELETE", `/__dev/faults/${chatHold}`);
    await waitFor(async () => (await faultServed(refusal)) >= 1, { what: "a read of the document refused", timeout: 20000 });
    const titling = (called) => called === documentPath || called.endsWith("/generate-title");
    const seen = (await callsTo(titling)).map((call) => `${call.method} ${call.path.replace(documentPath, "<document>")} ${call.status}`);
    assert.deepEqual(
      seen.slice(0, 3).map((call) => call.replace(/chat\/[^/]+/, "chat/<id>")),
      ["POST /api/v1/chat/<id>/generate-title 200", "GET <document> 200", "GET <document> 503"],
      "the refused read is the one of the title update, after the titler's own check",
    );

    await sleep(1500);
    const during = await listedDocument(id);
    assert.equal(during.html_content, before.html_content, "the body on the server as it was");
    assert.equal(during.text_content, before.text_content);
    assert.equal(during.title, "Sans titre", "nothing written while the document cannot be read");
    assert.deepEqual(
      (await callsTo(titling)).filter((call) => call.method === "PUT"),
      [],
      "no write sent on a failed read",
    );

    await devCall("DELETE", `/__dev/faults/${refusal}`);
    await waitFor(async () => (await documentOf(id)).title !== "Sans titre", { what: "the title written after the retry", timeout: 40000 });
    const after = await documentOf(id);
    assert.equal(after.html_content, before.html_content, "the body still as it was");
    assert.equal(after.text_content, before.text_content);
  });

  it("keeps clinical notation verbatim, dictated word for word and pasted as plain text", async () => {
    const { session } = road.app;
    const { id } = await newDocument();
    await dictateFromRail(NOTATION, "Tension douze huit trois, trois comprimés, et poids.");
    await waitFor(async () => (await editorText(session)).includes(NOTATION), { what: "the dictated notation", timeout: 30000 }).catch(
      async (error) => {
        throw new Error(`${error.message}: ${await editorHtml(session)}`);
      },
    );
    assert.doesNotMatch(await editorHtml(session), /<h\d/, "no heading made of « # »");
    await waitFor(() => savedText(id, NOTATION), { what: "the dictated notation saved", timeout: 15000 });
    await waitFor(() => slotFree(road.token), { what: "the dictation slot free again", timeout: 15000 });

    if (!existsSync(CLIPBOARD_PEER)) return;
    const pasted = await newDocument();
    const source = path.join(dir, "notation.txt");
    writeFileSync(source, NOTATION);
    const owner = spawn(CLIPBOARD_PEER, ["own", `UTF8_STRING=${source}`, `text/plain=${source}`], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    try {
      let out = "";
      owner.stdout.on("data", (chunk) => (out += chunk));
      await waitFor(() => out.includes("owned"), { what: "the clipboard owned" });
      await typeInto(pasted.body, "\uE009v\uE000");
      await waitFor(async () => (await editorText(session)).includes(NOTATION), { what: "the pasted notation", timeout: 10000 }).catch(
        async (error) => {
          throw new Error(`${error.message}: ${await editorHtml(session)}`);
        },
      );
      assert.doesNotMatch(await editorHtml(session), /<h\d/, "no heading made of « # »");
      await waitFor(() => savedText(pasted.id, NOTATION), { what: "the pasted notation saved", timeout: 15000 });
    } finally {
      owner.kill("SIGTERM");
    }
  });
});
