// The loopback login through a real browser: the application's login page
// (in a page with a stand-in bridge) asks to open the account hub; the
// "default browser" signs in on the local backend's hub, follows the callback
// to the bridge page, which reaches the real listener (a process of its own);
// the tokens it emits, handed to the application's page, sign it in.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { ROOT, run, waitFor } from "./lib/process.mjs";

const require = createRequire(path.join(ROOT, "e2e/pages/package.json"));
const CHROMIUM = process.env.TOLVEK_CHROMIUM ?? "/usr/bin/chromium";
const PROBE_CANDIDATES = [
  process.env.TOLVEK_HUB_PROBE,
  path.join(ROOT, "build/native/tests/hub_auth/hub_listener_probe"),
  path.join(ROOT, "build/h-hubauth/tests/hub_auth/hub_listener_probe"),
].filter(Boolean);
const PROBE = PROBE_CANDIDATES.find((candidate) => existsSync(candidate));
const API_PORT = 18787;
const HUB_PORT = 18173;
const WEB_PORT = 18174;
const WEB = `http://localhost:${WEB_PORT}`;

// A child process whose stdout lines are kept; it is stopped by its own pid.
function startChild(command, args, options) {
  const child = spawn(command, args, { stdio: ["ignore", "pipe", "inherit"], ...options });
  const lines = [];
  readline.createInterface({ input: child.stdout }).on("line", (line) => lines.push(line));
  return { child, lines, stop: () => child.exitCode === null && child.kill("SIGTERM") };
}

// The application's page: the bridge answers the listener command with the
// real listener's port and nonce, keeps tokens "in protected storage" and
// records what the page asks to open.
function installAppBridge(listener) {
  const listeners = new Map();
  const state = { opened: [], vault: null, calls: [] };
  window.__HUB_TEST__ = {
    state,
    emit(event, payload) {
      for (const handler of listeners.get(event)?.values() ?? []) handler({ event, payload, id: 0 });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  let nextId = 1;
  window.__TOLVEK_BRIDGE__ = {
    label: "main",
    invoke(name, args) {
      state.calls.push(name);
      if (name === "start_hub_listener") return Promise.resolve(listener);
      if (name === "plugin:shell|open") state.opened.push(args.path);
      if (name === "auth_tokens_store") state.vault = args;
      if (name === "auth_tokens_load") return Promise.resolve(state.vault);
      if (name === "auth_tokens_clear") state.vault = null;
      if (name === "get_platform") return Promise.resolve("linux");
      return Promise.resolve(null);
    },
    listen(event, handler) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return () => listeners.get(event)?.delete(id);
    },
  };
}

const storageOf = (page) => page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));

describe("loopback login through the browser", { skip: PROBE ? false : "listener probe not built" }, () => {
  let dist;
  let backend;
  let probe;
  let browser;

  before(async () => {
    dist = await mkdtemp(path.join(os.tmpdir(), "tolvek-hub-dist-"));
    const env = {
      ...process.env,
      VITE_API_BASE_URL: `http://localhost:${API_PORT}`,
      VITE_HUB_URL: `http://localhost:${HUB_PORT}`,
      VITE_WEB_APP_ORIGIN: WEB,
    };
    await run("npx", ["vite", "build", "--outDir", dist, "--emptyOutDir", "--logLevel", "error"], { cwd: path.join(ROOT, "web"), env });
    backend = startChild("node", ["--import", "tsx", "src/main.ts"], {
      cwd: path.join(ROOT, "tools/dev-backend"),
      env: {
        ...process.env,
        TOLVEK_DEV_BACKEND_PORT: String(API_PORT),
        TOLVEK_DEV_HUB_PORT: String(HUB_PORT),
        TOLVEK_DEV_WEB_PORT: String(WEB_PORT),
        TOLVEK_DEV_WEB_DIST: dist,
        TOLVEK_DEV_BACKEND_ORIGINS: WEB,
      },
    });
    await waitFor(() => backend.lines.some((line) => line.includes("application web on")), { what: "the local backend", timeout: 30000 });
    probe = startChild(PROBE, []);
    await waitFor(() => probe.lines.length > 0, { what: "the listener" });
    const { chromium } = require("playwright-core");
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
  });

  after(async () => {
    await browser?.close();
    probe?.stop();
    backend?.stop();
    if (dist) await rm(dist, { recursive: true, force: true });
  });

  it('signs the application in, shows "main" and leaves no token in web storage', async () => {
    const listener = JSON.parse(probe.lines[0]);
    assert.ok(listener.port >= 5170 && listener.port <= 5179);

    const app = await (await browser.newContext({ locale: "fr-FR" })).newPage();
    await app.addInitScript(installAppBridge, listener);
    await app.goto(`${WEB}/login`);
    await app.getByRole("button", { name: "Se connecter via Velkaro Hub" }).click();
    const hubUrl = await waitFor(() => app.evaluate(() => window.__HUB_TEST__.state.opened[0]), { what: "the hub page to open" });
    const callback = new URL(hubUrl).searchParams.get("callback");
    assert.equal(callback, `${WEB}/desktop-auth/${listener.port}/${listener.nonce}`);
    assert.equal(new URL(hubUrl).searchParams.get("scope"), "tolvek");

    const userBrowser = await browser.newContext({ locale: "fr-FR" });
    const tab = await userBrowser.newPage();
    await tab.goto(hubUrl);
    await tab.getByRole("button", { name: "Se connecter" }).click();
    await tab.getByRole("heading", { name: "Connexion réussie" }).waitFor();
    // The page took the tokens out of its address before anything else ran.
    assert.equal(new URL(tab.url()).pathname, "/desktop-auth");

    const event = await waitFor(() => probe.lines.map((line) => JSON.parse(line)).find((line) => line.event === "hub-auth-tokens"), {
      what: "the tokens event",
    });
    assert.deepEqual(Object.keys(event.payload), ["access_token", "refresh_token"]);
    await waitFor(() => probe.lines.some((line) => line.includes('"end":"tokens"')), { what: "the listener to end" });
    const windowCalls = probe.lines
      .map((line) => JSON.parse(line))
      .filter((line) => line.window === "main")
      .map((line) => line.call);
    assert.deepEqual(windowCalls, ["show", "set_focus"]);

    // The host emits the event to every window; here it reaches the page.
    await waitFor(() => app.evaluate(() => window.__HUB_TEST__.listenerCount("hub-auth-tokens") > 0), { what: "the page to listen" });
    await app.evaluate((payload) => window.__HUB_TEST__.emit("hub-auth-tokens", payload), event.payload);
    await app.waitForURL((url) => url.pathname === "/");
    // The application spent the refresh token the browser saw at once: protected
    // storage holds the rotated one, and the backend refuses the one received.
    const vault = await waitFor(
      async () => {
        const held = await app.evaluate(() => window.__HUB_TEST__.state.vault);
        return held && held.refreshToken !== event.payload.refresh_token ? held : null;
      },
      { what: "the rotated tokens in protected storage" },
    );
    const replay = await fetch(`http://localhost:${API_PORT}/auth/refresh-token`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ refresh_token: event.payload.refresh_token }),
    });
    assert.equal(replay.status, 401, "the refresh token left in the browser is spent");
    const signedIn = await waitFor(
      async () => JSON.parse((await app.evaluate(() => localStorage.getItem("tolvek-auth"))) ?? "null")?.state?.isAuthenticated,
      { what: "the signed-in state" },
    );
    assert.equal(signedIn, true);

    for (const page of [app, tab]) {
      const stored = await storageOf(page);
      assert.ok(!stored.includes(event.payload.refresh_token), "refresh token in web storage");
      assert.ok(!stored.includes(event.payload.access_token.split(".")[2]), "access token in web storage");
      assert.ok(!stored.includes(vault.accessToken.split(".")[2]), "current access token in web storage");
    }
  });
});
