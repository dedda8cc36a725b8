// The home workspace and the consultation widget in the real application,
// signed in: a dictation started from the big orb of "/" lands once in its
// document and heads the home history; the widget, always visible, sits at
// the bottom right of the work area on every desktop, never takes the focus
// from the program in use, shows its level wave whole under its header while
// it listens, and hands its observation to exactly one new document of the
// main window.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { APP_BINARY, run, sleep, waitFor } from "./lib/process.mjs";
import { backendAnswers, devCall } from "./lib/backend.mjs";
import {
  asUser,
  slotFree as classicSlotFree,
  countOf,
  dictate,
  focusedTarget,
  inPage,
  signedInApp,
  spokenWav,
} from "./lib/dictation-road.mjs";
import { authRecord, click, pageHandles, pathname, waitForElement, waitForSignedIn } from "./lib/app-page.mjs";
import { absolutePosition, activeWindow, appWindows, desktopOf, property, screenSize, windowInfo } from "./lib/x11.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;

const ALL_DESKTOPS = 0xffffffff;
const HOME_ORB = '[data-testid="home-orb-holder"] [data-testid="dictation-orb-button"]';
const RAIL_ORB = '[data-testid="document-tool-rail"] [data-testid="dictation-orb-button"]';
const BODY = '[data-testid="document-page"]';

// The test's own look at the account, with a token of its own: the
// application's may be short-lived.
const checkToken = async (road) => (await devCall("POST", "/__dev/tokens", { userId: road.user.id, expiresInSeconds: 600 })).access_token;
const documentsOf = async (road) => (await asUser(await checkToken(road), "GET", "/api/v1/documents")).documents ?? [];
const documentOf = async (road, id) => asUser(await checkToken(road), "GET", `/api/v1/documents/${id}`);

/**
 * One consultation run from the widget: start, a phrase, finish, until the
 * success view, after `listenMs` of listening. Answers the new documents
 * of the account once one holds the observation. `inMain` runs in the main
 * page first.
 */
async function consultInWidget(road, handles, spoken, { inMain = "", listenMs = 0, duringListening = async () => undefined } = {}) {
  const { session } = road.app;
  const documents = () => documentsOf(road);
  const before = new Set((await documents()).map((d) => d.id));
  // A document open in the main window would take the observation itself.
  await session.switchTo(handles.main);
  if ((await pathname(session)) !== "/") {
    await click(session, await waitForElement(session, '[data-testid="sidebar-nav-home"]'));
    await waitForElement(session, '[data-testid="tolvek-home-workspace"]');
  }
  if (inMain) await inPage(session, inMain);
  await session.switchTo(handles.widget);
  const press = (testId) =>
    waitFor(
      () => inPage(session, `const b = document.querySelector('[data-testid="${testId}"]'); if (!b) return false; b.click(); return true;`),
      { what: `${testId} pressed`, timeout: 15000 },
    );
  await devCall("POST", "/__dev/recognition/transcripts", { text: spoken });
  const known = new Set((await devCall("GET", "/__dev/recordings")).map((r) => r.session_id));
  await press("ambient-widget-start");
  await waitFor(async () => (await devCall("GET", "/__dev/recordings")).some((r) => !known.has(r.session_id)), {
    what: "the consultation recording",
    timeout: 20000,
  });
  await duringListening();
  await sleep(listenMs);
  await run("paplay", ["--device=micfeed", spokenWav(road.profile, spoken)]);
  await press("ambient-widget-finish");
  await waitFor(() => inPage(session, `return document.querySelector('[data-testid="ambient-widget-success"]')?.textContent ?? null;`), {
    what: "the success view",
    timeout: 40000,
  });
  const successAt = Date.now();
  const marker = spoken.split(" ").slice(-3).join(" ").replace(/\.$/, "");
  const fresh = await waitFor(
    async () => {
      const created = (await documents()).filter((d) => !before.has(d.id));
      if (created.length === 0) return null;
      const bodies = await Promise.all(created.map((d) => documentOf(road, d.id)));
      return bodies.some((d) => d.text_content.includes(marker)) ? bodies : null;
    },
    { what: "the observation in a new document", timeout: 20000 },
  );
  return { fresh, marker, successAt, before };
}

describe("the home workspace and the consultation widget", { skip }, () => {
  let road;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
  });

  after(async () => road?.close());

  const slotFree = () => classicSlotFree(road.token);
  const documents = () => documentsOf(road);

  async function goHome() {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="sidebar-nav-home"]'));
    await waitForElement(session, '[data-testid="tolvek-home-workspace"]');
  }

  it('"/" shows the workspace; a dictation from its orb lands once in its document and heads the history', async () => {
    const { session } = road.app;
    await goHome();
    assert.equal(await pathname(session), "/");
    await waitFor(slotFree, { what: "the dictation slot free", timeout: 15000 });

    const transcript = "Douleur abdominale depuis la veille, sans fièvre.";
    let presses = 0;
    const toggle = async () => {
      presses += 1;
      if (presses === 1) {
        await click(session, await waitForElement(session, HOME_ORB));
        return;
      }
      await click(session, await waitForElement(session, RAIL_ORB));
    };
    await dictate(road.app, { transcript, wav: spokenWav(road.profile, "Douleur abdominale depuis la veille, sans fièvre."), toggle });
    const documentId = /^\/documents\/([^/]+)$/.exec(await pathname(session))?.[1];
    assert.ok(documentId && documentId !== "new", "the dictation opened its document");

    const text = () => inPage(session, `return document.querySelector('${BODY}')?.textContent ?? "";`);
    await waitFor(async () => (await text()).includes(transcript), { what: "the transcript in the document", timeout: 30000 });
    await sleep(1500);
    assert.equal(countOf(await text(), transcript), 1, await text());
    await waitFor(slotFree, { what: "the dictation slot free again", timeout: 15000 });

    await goHome();
    const first = await waitFor(
      async () => {
        const rows = await inPage(
          session,
          `return [...document.querySelectorAll('[data-testid="home-history-section"] [data-testid="history-item"]')].map((row) => row.textContent);`,
        );
        return rows.length > 0 && rows[0].includes("Douleur abdominale") ? rows[0] : null;
      },
      { what: "the record at the top of the home history", timeout: 20000 },
    );
    assert.ok(first);
  });

  it("the always-visible widget sits at the bottom right of the work area on every desktop and hands one observation to one new document", async () => {
    const { app } = road;
    const { session } = app;
    const windows = await waitFor(
      async () => {
        const found = await appWindows(app.pid);
        return found["ambient-widget"] ? found : null;
      },
      { what: "the widget window" },
    );
    const widget = windows["ambient-widget"];
    await waitFor(async () => (await windowInfo(widget)).mapped, { what: "the widget shown", timeout: 15000 });

    const insets = (await app.invoke("screen_work_area_insets")).value;
    const screen = await screenSize();
    const expected = { x: screen.width - insets.right - 24 - 300, y: screen.height - insets.bottom - 24 - 248 };
    await waitFor(
      async () => {
        const at = await absolutePosition(widget);
        return Math.abs(at.x - expected.x) <= 1 && Math.abs(at.y - expected.y) <= 1;
      },
      { what: `the widget at ${JSON.stringify(expected)}`, timeout: 10000 },
    );
    assert.equal(await desktopOf(widget), ALL_DESKTOPS);
    assert.match(await property(widget, "_NET_WM_STATE"), /_NET_WM_STATE_STICKY/);

    const handles = await pageHandles(road.app.session);
    await session.switchTo(handles.main);
    const target = await focusedTarget(app);
    try {
      const focused = await activeWindow();
      assert.notEqual(focused, widget);
      const { fresh, marker, successAt, before } = await consultInWidget(road, handles, "Le patient tousse depuis trois jours.", {
        duringListening: async () =>
          assert.equal(await activeWindow(), focused, "the program in use keeps the focus while the widget listens"),
      });
      // The hand-off brings the main window forward with the new document; never the widget.
      assert.notEqual(await activeWindow(), widget);
      assert.equal(fresh.length, 1, "one new document");
      assert.equal(countOf(fresh[0].text_content, marker), 1, fresh[0].text_content);

      await waitFor(() => inPage(session, `return !!document.querySelector('[data-testid="ambient-widget-start"]');`), {
        what: "the widget back to idle",
        timeout: 12000,
      });
      assert.ok(Date.now() - successAt >= 7000, "the success view stays about 8 s");
      assert.equal((await documents()).filter((d) => !before.has(d.id)).length, 1, "still exactly one new document");
    } finally {
      target.stop();
      await session.switchTo((await pageHandles(road.app.session)).main);
    }
  });

  // Where the widget's level wave is seen: its box, and what is left of the
  // window once the header and every ancestor that clips are taken off.
  const WAVE_GEOMETRY = `
    const widget = document.querySelector('[data-testid="ambient-widget"]');
    const wave = widget?.querySelector('[data-testid="ambient-wave"]');
    const header = widget?.querySelector('header');
    if (!wave || !header || !widget.querySelector('[data-testid="ambient-widget-finish"]')) return null;
    const seen = { top: Math.max(0, header.getBoundingClientRect().bottom), left: 0, bottom: innerHeight, right: innerWidth };
    for (let node = wave.parentElement; node && node !== document.documentElement; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
      const box = node.getBoundingClientRect();
      const top = box.top + node.clientTop;
      const left = box.left + node.clientLeft;
      seen.top = Math.max(seen.top, top);
      seen.left = Math.max(seen.left, left);
      seen.bottom = Math.min(seen.bottom, top + node.clientHeight);
      seen.right = Math.min(seen.right, left + node.clientWidth);
    }
    const { top, left, bottom, right } = wave.getBoundingClientRect();
    return { wave: { top, left, bottom, right }, seen, screen: { width: screen.width, height: screen.height } };`;

  it("while the widget listens, its level wave is seen whole below its header", async () => {
    const { session } = road.app;
    const handles = await pageHandles(session);
    // Read while listening, checked once the consultation is through, so that a failure leaves the widget idle.
    let geometry = /** @type {any} */ (null);
    try {
      await consultInWidget(road, handles, "Tension artérielle normale ce matin.", {
        duringListening: async () => {
          geometry = await waitFor(() => inPage(session, WAVE_GEOMETRY), { what: "the widget listening", timeout: 10000 });
        },
      });
      await waitFor(() => inPage(session, `return !!document.querySelector('[data-testid="ambient-widget-start"]');`), {
        what: "the widget back to idle",
        timeout: 12000,
      });
    } finally {
      await session.switchTo((await pageHandles(session)).main);
    }
    assert.deepEqual(geometry.screen, { width: 1920, height: 1080 });
    const { wave, seen } = geometry;
    const shown = JSON.stringify(geometry);
    assert.ok(wave.bottom - wave.top > 0, `the wave has a height: ${shown}`);
    for (const side of ["top", "left"]) assert.ok(wave[side] >= seen[side] - 0.5, `the wave's ${side} is cut off: ${shown}`);
    for (const side of ["bottom", "right"]) assert.ok(wave[side] <= seen[side] + 0.5, `the wave's ${side} is cut off: ${shown}`);
  });

  // The widget stores the hand-off before it announces it: the main page
  // hears of the stored copy through the storage event, and then freezes or
  // reloads while the event and its re-send arrive.
  const onStoredHandOff = (reaction) => `
    const onStorage = (event) => {
      if (!event.key?.startsWith('tolvek:ambient-widget-deliver-pending') || event.newValue === null) return;
      removeEventListener('storage', onStorage);
      ${reaction}
    };
    addEventListener('storage', onStorage);
    return true;`;

  for (const [name, reaction] of [
    ["blocked for 500 ms", "const until = Date.now() + 500; while (Date.now() < until);"],
    ["reloaded", "location.reload();"],
  ]) {
    it(`a main page ${name} during the hand-off still opens exactly one document with one observation`, async () => {
      const { session } = road.app;
      const handles = await pageHandles(road.app.session);
      const { fresh, marker, before } = await consultInWidget(
        road,
        handles,
        `Contrôle tensionnel ${name === "reloaded" ? "après rechargement" : "pendant le blocage"} sans souci.`,
        {
          inMain: onStoredHandOff(reaction),
        },
      );
      await sleep(2000);
      const created = (await documents()).filter((d) => !before.has(d.id));
      assert.equal(created.length, 1, "one new document");
      assert.equal(countOf(fresh.find((d) => d.text_content.includes(marker)).text_content, marker), 1);
      await session.switchTo((await pageHandles(road.app.session)).main);
      assert.equal(
        await inPage(
          session,
          `return Object.keys(localStorage).filter((key) => key.startsWith('tolvek:ambient-widget-deliver-pending')).length;`,
        ),
        0,
        "no hand-off left stored",
      );
      // Back to idle for the next run.
      await session.switchTo(handles.widget);
      await waitFor(() => inPage(session, `return !!document.querySelector('[data-testid="ambient-widget-start"]');`), {
        what: "the widget back to idle",
        timeout: 12000,
      });
      await session.switchTo((await pageHandles(road.app.session)).main);
    });
  }
});

describe("several windows of one account with short-lived access tokens", { skip }, () => {
  let road;
  let previousTtl;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    ({ seconds: previousTtl } = await devCall("PUT", "/__dev/access-token-ttl", { seconds: 60 }));
    road = await signedInApp();
  });

  after(async () => {
    await road?.close();
    if (previousTtl) await devCall("PUT", "/__dev/access-token-ttl", { seconds: previousTtl });
  });

  it("a widget consultation past the access token's expiry leaves the main window signed in", async () => {
    const { session } = road.app;
    const handles = await pageHandles(road.app.session);
    const { fresh } = await consultInWidget(road, handles, "Examen cardiaque normal au repos.", { listenMs: 65000 });
    assert.equal(fresh.length, 1);
    await session.switchTo(handles.main);
    await click(session, await waitForElement(session, '[data-testid="sidebar-nav-documents"]'));
    await waitForElement(session, '[data-testid="page-documents"]');
    await sleep(3000);
    assert.equal((await authRecord(session))?.state?.isAuthenticated, true, "still signed in");
    await waitForSignedIn(session, road.user.email);
  });
});
