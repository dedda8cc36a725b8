// The history in the real application, signed in, over records seeded on the
// local backend: the page and its pager, deleting a selection, retrying a
// failed dictation from its kept audio and the state once that audio is gone,
// and the record page's player playing through the desktop's sound server.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { APP_BINARY, waitFor } from "./lib/process.mjs";
import { backendAnswers, BACKEND, devCall } from "./lib/backend.mjs";
import { signedInApp, TOOLS } from "./lib/dictation-road.mjs";
import { click, findElementByXPath, pathname, textOf, waitForElement } from "./lib/app-page.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;
const HISTORY = "/api/v1/voice-recognition/history";
const CLIPBOARD_PEER = path.join(TOOLS, "clipboard-peer");
const minutesAgo = (n) => new Date(Date.now() - n * 60_000).toISOString();

const bodyText = (session) => session.execute("arguments[0](document.body.textContent)");
const rowWith = (session, text) =>
  waitFor(() => findElementByXPath(session, `//li[starts-with(@data-testid, "history-item")][.//p[normalize-space()="${text}"]]`), {
    what: `the row of ${text}`,
  });
const inRow = async (session, row, selector) => {
  const found = await session.post(`/element/${row}/element`, { using: "css selector", value: selector });
  return Object.values(found)[0];
};
const statusOf = async (token, id) => (await fetch(`${BACKEND}${HISTORY}/${id}`, { headers: { authorization: `Bearer ${token}` } })).status;

// The history is reached from the home workspace; the suite goes there by the router, as a link would.
const goTo = (session, path) =>
  session.execute(`history.pushState(null, '', ${JSON.stringify(path)}); dispatchEvent(new PopStateEvent('popstate')); arguments[0](true)`);

async function openActivities(session) {
  await goTo(session, "/history");
  await click(session, await waitForElement(session, '[data-testid="history-tab-activities"]'));
}

describe("the history of a signed-in physician", { skip }, () => {
  let road;
  let ids;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
    const seeded = await devCall("POST", "/__dev/history/records", {
      userId: road.user.id,
      records: [
        { final_text: "Note avec audio", audio_seconds: 4, created_at: minutesAgo(1) },
        { final_text: "Note deux", created_at: minutesAgo(2) },
        { final_text: "Note trois", created_at: minutesAgo(3) },
        { final_text: "Note quatre", created_at: minutesAgo(4) },
        { final_text: "Note cinq", created_at: minutesAgo(5) },
        { status: "failed", audio_seconds: 2, retry_transcript: "Texte retrouvé après relance", created_at: minutesAgo(6) },
        { status: "failed", audio_seconds: 2, created_at: minutesAgo(7) },
      ],
    });
    ids = seeded.records.map((record) => record.id);
  });

  after(async () => road?.close());

  it("lists seven records, and deleting two selected rows removes them from the backend", async () => {
    const { session } = road.app;
    await openActivities(session);
    const pager = await waitForElement(session, '[data-testid="history-pager"]');
    await waitFor(async () => (await textOf(session, pager)) === "1–7 sur 7", { what: "« 1–7 sur 7 »" });

    await click(session, await waitForElement(session, '[data-testid="history-select-button"]'));
    await click(session, await rowWith(session, "Note deux"));
    await click(session, await rowWith(session, "Note trois"));
    await click(session, await waitForElement(session, '[data-testid="history-delete-selection-button"]'));
    await click(
      session,
      await waitFor(() => findElementByXPath(session, '//*[@role="dialog"]//button[normalize-space()="Supprimer"]'), {
        what: "the confirmation",
      }),
    );
    await waitFor(async () => (await bodyText(session)).includes("2 dictées supprimées"), { what: "the « 2 dictées supprimées » toast" });
    assert.deepEqual([await statusOf(road.token, ids[1]), await statusOf(road.token, ids[2])], [404, 404]);
    await waitFor(async () => (await textOf(session, await waitForElement(session, '[data-testid="history-pager"]'))) === "1–5 sur 5", {
      what: "« 1–5 sur 5 »",
    });
  });

  // What another X client finds on the clipboard: its targets, and the text of one.
  const clipboardTargets = async () => (await promisify(execFile)(CLIPBOARD_PEER, ["targets"])).stdout.split("\n").filter(Boolean);
  const clipboardText = async (target) => (await promisify(execFile)(CLIPBOARD_PEER, ["get", target])).stdout;

  it(
    "copies a record as plain text only: another program finds the text and no empty HTML beside it",
    { skip: !existsSync(CLIPBOARD_PEER) && `not built: ${CLIPBOARD_PEER}` },
    async () => {
      const { session } = road.app;
      await openActivities(session);
      const copy = await inRow(session, await rowWith(session, "Note quatre"), '[data-testid="history-copy-button"]');
      await click(session, copy);
      await waitFor(async () => (await bodyText(session)).includes("Copié"), { what: "the « Copié » toast" });
      const targets = await waitFor(
        async () => {
          const offered = await clipboardTargets().catch(() => []);
          return offered.includes("UTF8_STRING") ? offered : null;
        },
        { what: "the application's text on the clipboard" },
      );
      assert.ok(!targets.some((target) => target.startsWith("text/html")), targets.join(" "));
      assert.equal(await clipboardText("UTF8_STRING"), "Note quatre");
    },
  );

  it("recovers the text of a failed record from its audio, and shows the expired state once the audio is gone", async () => {
    const { session } = road.app;
    const failedRows = async () => session.post("/elements", { using: "css selector", value: '[data-testid="history-item-fail"]' });
    await waitFor(async () => (await failedRows()).length === 2, { what: "two failed rows" });
    // The toast of the deletion sits over the ends of the last rows until it goes.
    await waitFor(async () => !(await bodyText(session)).includes("2 dictées supprimées"), {
      what: "the deletion toast to go",
      timeout: 20000,
    });
    const [first] = await failedRows();
    const retry = await inRow(session, Object.values(first)[0], '[data-testid="history-retry-button"]');
    await session.execute('const [node, done] = arguments; node.scrollIntoView({ block: "center" }); done(true)', [
      { "element-6066-11e4-a52e-4f735466cecf": retry },
    ]);
    await click(session, retry);
    await waitFor(async () => (await bodyText(session)).includes("Texte récupéré"), { what: "« Texte récupéré »" });
    await waitFor(async () => (await bodyText(session)).includes("Texte retrouvé après relance"), {
      what: "the recovered text in the list",
    });

    await devCall("POST", `/__dev/history/records/${encodeURIComponent(ids[6])}/expire-audio`);
    await click(session, await waitForElement(session, '[data-testid="history-tab-documents"]'));
    await click(session, await waitForElement(session, '[data-testid="history-tab-activities"]'));
    const expired = await waitFor(
      async () => {
        const rows = await failedRows();
        return rows.length === 1 ? Object.values(rows[0])[0] : null;
      },
      { what: "the one failed row left" },
    );
    await assert.rejects(inRow(session, expired, '[data-testid="history-retry-button"]'), "no retry button once the audio is gone");
    await waitFor(async () => !(await bodyText(session)).includes("Transcription relancée"), {
      what: "the retry toast to go",
      timeout: 20000,
    });
    await click(session, expired);
    await waitFor(async () => (await pathname(session)) === `/history/${ids[6]}`, { what: "the record page" });
    await waitForElement(session, '[data-testid="hist-audio-expired"]');
    assert.equal(await session.execute("arguments[0](document.querySelector('[data-testid=\"hist-retry\"]').disabled)"), true);
  });

  it("plays the kept audio on the record page through the sound server", async () => {
    const { session } = road.app;
    await openActivities(session);
    await click(session, await rowWith(session, "Note avec audio"));
    await waitFor(async () => (await pathname(session)) === `/history/${ids[0]}`, { what: "the record page" });
    await click(session, await waitForElement(session, '[data-testid="hist-player"] [data-testid="hist-player-toggle"]'));
    const currentTime = () =>
      session.execute("arguments[0](document.querySelector('[data-testid=\"hist-player\"] audio')?.currentTime ?? 0)");
    await waitFor(async () => (await currentTime()) > 0.5, { what: "the audio position to advance", timeout: 15000 });
    const { stdout } = await promisify(execFile)("pactl", ["list", "sink-inputs"]);
    // The session's own silent feed of the virtual microphone is not ours.
    const ours = stdout
      .split(/^Sink Input #/m)
      .slice(1)
      .filter((block) => !block.includes('application.name = "horloge-micro"'));
    assert.ok(ours.length > 0, "a playback stream on the sound server");
  });
});
