// The loopback login as a user goes through it: "Connexion" in the
// application opens the account hub in the session's default browser (a
// recorder of the address); that address is opened in chromium, which signs
// in on the local hub, follows the callback to the bridge page, and the page
// reaches the application's own listener. The application, its main window
// closed meanwhile, comes back signed in, with no token in web storage.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { ROOT, run, waitFor } from "./lib/process.mjs";
import { backendAnswers, devCall } from "./lib/backend.mjs";
import { clearTokenItems } from "./lib/keyring.mjs";
import { appWindows, closeWindow, windowInfo } from "./lib/x11.mjs";
import { CHROMIUM, CHROMIUM_FLAGS } from "../lib/chromium.mjs";
import {
  assertNoTokenIn,
  authRecord,
  click,
  findElementByXPath,
  newProfile,
  openApp,
  pathname,
  removeProfile,
  storedTokens,
  waitForElement,
  waitForSignedIn,
  webStorageText,
} from "./lib/app-page.mjs";

const require = createRequire(path.join(ROOT, "e2e/pages/package.json"));
const HUB = "http://localhost:5173";
const WEB_APP = "http://localhost:5174";
const OPENER_MISSING = /le module shell n'est pas chargé/;

async function openedUrls(file) {
  const text = await readFile(file, "utf8").catch(() => "");
  return text.split("\n").filter(Boolean);
}

async function activeWindow() {
  const out = await run("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);
  const match = out.match(/window id # (0x[0-9a-f]+)/);
  return match ? Number.parseInt(match[1], 16) : null;
}

describe("sign-in through the account hub in the default browser", () => {
  let profile;
  let app;
  let browser;
  let log;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    await clearTokenItems();
    profile = await newProfile();
    log = `${profile}.opened`;
    app = await openApp(profile, { env: { TOLVEK_E2E_BROWSER_LOG: log } });
  });

  after(async () => {
    await browser?.close();
    await app?.close();
    await clearTokenItems();
    await removeProfile(profile);
    await removeProfile(log);
  });

  it('comes back signed in, shows "main" and keeps no token in web storage', async (t) => {
    // The URL opener of the shell reaches the default browser, or is not built yet.
    const probe = await app.invoke("plugin:shell|open", { path: `${WEB_APP}/` });
    if (!probe.ok && OPENER_MISSING.test(probe.error)) {
      t.skip(`the shell's URL opener is not built yet (${probe.error})`);
      return;
    }
    assert.deepEqual(probe, { ok: true, value: null });
    await waitFor(async () => (await openedUrls(log)).includes(`${WEB_APP}/`), { what: "the default browser to be asked" });

    await waitForElement(app.session, '[data-testid="app-layout"]');
    const signIn = await waitFor(
      () => findElementByXPath(app.session, '//*[@data-testid="sidebar-user"]//button[normalize-space()="Connexion"]'),
      { what: 'the "Connexion" button', timeout: 20000 },
    );
    await click(app.session, signIn);
    const hubUrl = await waitFor(async () => (await openedUrls(log)).find((url) => url.startsWith(`${HUB}/`)), {
      what: "the hub page to open in the default browser",
    });
    const opened = new URL(hubUrl);
    assert.equal(opened.pathname, "/login");
    assert.equal(opened.searchParams.get("scope"), "tolvek");
    const callback = opened.searchParams.get("callback");
    const match = callback.match(/^http:\/\/localhost:5174\/desktop-auth\/(517\d)\/([0-9a-f]{32,})$/);
    assert.ok(match, `callback ${callback}`);

    // The user leaves the application for the browser; it must come back by itself.
    const windows = await waitFor(async () => (await appWindows(app.pid)).main, { what: "the main window" });
    await closeWindow(windows);
    await waitFor(async () => !(await windowInfo(windows)).mapped, { what: "main hidden" });

    const { chromium } = require("playwright-core");
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
    const tab = await (await browser.newContext({ locale: "fr-FR" })).newPage();
    const visited = [];
    tab.on("framenavigated", (frame) => frame === tab.mainFrame() && visited.push(frame.url()));
    await tab.goto(hubUrl);
    const email = `hub-${Date.now().toString(36)}@exemple.fr`;
    await tab.getByLabel("Adresse e-mail").fill(email);
    await tab.getByRole("button", { name: "Se connecter" }).click();
    await tab.getByRole("heading", { name: "Connexion réussie" }).waitFor();
    assert.equal(new URL(tab.url()).pathname, "/desktop-auth", "the tokens are out of the address");
    const landing = new URL(visited.find((url) => url.includes(`/desktop-auth/${match[1]}/${match[2]}/`)));
    const [, , , , access, refresh] = landing.pathname.split("/").map(decodeURIComponent);

    await waitFor(async () => (await windowInfo(windows)).mapped, { what: '"main" shown again', timeout: 20000 });
    await waitFor(async () => (await activeWindow()) === windows, { what: '"main" focused' });
    await waitForSignedIn(app.session, email);
    assert.equal(await pathname(app.session), "/");
    assert.equal((await authRecord(app.session)).state.user.email, email);

    // The refresh token the browser saw was exchanged at once: the keyring holds its successor.
    const kept = await waitFor(
      async () => {
        const value = await storedTokens(app);
        return value && value.refresh_token !== refresh ? value : null;
      },
      { what: "the rotated tokens in protected storage" },
    );
    await assert.rejects(
      devCall("POST", "/auth/refresh-token", { refresh_token: refresh }),
      / 401 /,
      "the refresh token left in the browser is spent",
    );
    assertNoTokenIn(await webStorageText(app.session), [access, refresh, kept.access_token], assert);
    const tabStorage = await tab.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    assertNoTokenIn(tabStorage, [access, refresh], assert);
  });
});
