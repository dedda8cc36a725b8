// The real application under WebKitWebDriver, driven through its main
// window's page: a profile of its own (XDG_DATA_HOME), elements found and
// clicked as a user would, web storage read in the page.
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { invokeInPage, newSession, startDriver } from "./webdriver.mjs";
import { run, waitFor } from "./process.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// A new profile is a new installation: the session's keyring is shared by
// every application the suites start, so the tokens an earlier suite left
// there are removed first, or the application would start signed in as that
// suite's account.
export async function newProfile() {
  await clearKeyringTokens();
  return mkdtemp(path.join(process.env.E2E_ROOT ?? os.tmpdir(), "profile-"));
}

async function clearKeyringTokens() {
  const gdbus = (...args) =>
    new Promise((resolve) =>
      execFile("gdbus", ["call", "--session", "--dest", "org.freedesktop.secrets", ...args], (error, stdout) =>
        resolve(error ? "" : stdout),
      ),
    );
  const found = await gdbus(
    "--object-path",
    "/org/freedesktop/secrets",
    "--method",
    "org.freedesktop.Secret.Service.SearchItems",
    "{'xdg:schema': 'com.velkaro.tolvek.Tokens'}",
  );
  for (const item of found.match(/\/org\/freedesktop\/secrets\/collection\/[\w/]+/g) ?? []) {
    await gdbus("--object-path", item, "--method", "org.freedesktop.Secret.Item.Delete");
  }
}

export async function removeProfile(dir) {
  if (dir) await rm(dir, { recursive: true, force: true });
}

// A new profile opens the onboarding guide over the page, and the card of the
// settings it leaves for later once it is closed. Suites about something else
// go past both the user's way: "Passer", then "Ne plus afficher".
const PUT_GUIDE_AWAY = `const done = arguments[0];
  const control = (id) => document.querySelector('[data-testid="' + id + '"]');
  for (const id of ['onboarding-skip', 'onboarding-reste-dismiss']) {
    if (control(id)) { control(id).click(); return done(false); }
  }
  const state = JSON.parse(localStorage.getItem('tolvek.onboarding.v1') ?? 'null')?.state;
  done(Boolean(state?.status) && (state.dismissedReste || state.createdTemplate || state.createdShortcut));`;

export async function putGuideAway(session) {
  await waitFor(() => session.execute(PUT_GUIDE_AWAY), { what: "the onboarding guide put away", timeout: 20000, interval: 200 });
}

// Starts the application (`binary`, the build's executable unless given) on
// `profile`; the WebDriver session is left on the main window, past the
// onboarding guide unless `guide` is asked for.
/** @param {string} profile @param {{ env?: {}, guide?: boolean, binary?: string }} [options] */
export async function openApp(profile, { env = {}, guide = false, binary } = {}) {
  const driver = await startDriver({ env: { XDG_DATA_HOME: profile, ...env } });
  let session;
  try {
    session = await newSession(driver, binary ? { binary } : {});
    const handle = await waitFor(
      async () => {
        for (const candidate of await session.windowHandles()) {
          await session.switchTo(candidate);
          const label = await session.execute("arguments[0](window.__TOLVEK_BRIDGE__?.label ?? null)");
          if (label === "main") return candidate;
        }
        return null;
      },
      { what: "the main window", timeout: 20000 },
    );
    await session.switchTo(handle);
    if (!guide) await putGuideAway(session);
  } catch (error) {
    await session?.delete();
    await driver.stop();
    throw error;
  }
  const pid = await childPids(driver.pid).then((pids) => pids[0]);
  return {
    driver,
    session,
    pid,
    invoke: (name, args = {}) => invokeInPage(session, name, args),
    // Closing the windows only hides them (the application lives on in the
    // tray), so the process is ended by its id once the driver is gone.
    async close() {
      await session.delete();
      await driver.stop();
      if (pid && processAlive(pid)) {
        process.kill(pid, "SIGTERM");
        await waitFor(() => !processAlive(pid), { what: "the application to exit" }).catch(() => process.kill(pid, "SIGKILL"));
      }
    },
  };
}

function processAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function childPids(parent) {
  const out = await run("ps", ["-o", "pid=", "--ppid", String(parent)]).catch(() => "");
  return out
    .split("\n")
    .map((line) => Number(line.trim()))
    .filter(Boolean);
}

export async function findElement(session, selector) {
  const found = await session.post("/element", { using: "css selector", value: selector });
  return found[ELEMENT];
}

export async function findElementByXPath(session, xpath) {
  const found = await session.post("/element", { using: "xpath", value: xpath });
  return found[ELEMENT];
}

export async function waitForElement(session, selector, options = {}) {
  return waitFor(() => findElement(session, selector), { what: selector, timeout: 20000, ...options });
}

export async function click(session, element) {
  await session.post(`/element/${element}/click`);
}

// The element's text content: WebKitWebDriver's own text reading answers ""
// for the application's windows.
export async function textOf(session, element) {
  return session.execute("const [node, done] = arguments; done(node.textContent)", [{ [ELEMENT]: element }]);
}

/** The consultation widget's page and the main page under automation; the session is left on the last one looked at. */
export async function pageHandles(session) {
  const found = {};
  for (const handle of await session.windowHandles()) {
    await session.switchTo(handle);
    const url = await session.url();
    if (url.includes("view=ambient-widget")) found.widget = handle;
    else if (!url.includes("view=")) found.main = handle;
  }
  if (!found.widget || !found.main) throw new Error("the widget and main pages under automation");
  return found;
}

// Both web storages of the page as one text, to look for tokens in.
export function webStorageText(session) {
  return session.execute("arguments[0](JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }))");
}

export async function authRecord(session) {
  const text = await session.execute(`arguments[0](localStorage.getItem('tolvek-auth'))`);
  return text ? JSON.parse(text) : null;
}

export async function pathname(session) {
  return new URL(await session.url()).pathname;
}

// The signed-in state as the layout shows it: the record says so and the
// account area names the user.
export async function waitForSignedIn(session, email) {
  await waitFor(async () => (await authRecord(session))?.state?.isAuthenticated === true, { what: "the signed-in record", timeout: 20000 });
  // Looked up at each turn: the page may start again on the new session,
  // and an element found before that is gone.
  const areaText = () => session.execute('arguments[0](document.querySelector(\'[data-testid="sidebar-user"]\')?.textContent ?? "")');
  return waitFor(async () => (await areaText()).includes(email), { what: `${email} in the account area`, timeout: 20000 });
}

// Hands a token pair to the page through the application's own loopback
// listener, as the browser's callback does (no page may emit the tokens
// itself), until the page has taken it: its listener may not be in place
// yet right after start-up.
export async function handTokens(app, tokens, { interval = 1000 } = {}) {
  await waitFor(
    async () => {
      if ((await authRecord(app.session))?.state?.isAuthenticated === true) return true;
      const started = await app.invoke("start_hub_listener");
      if (!started.ok) throw new Error(`start_hub_listener: ${started.error}`);
      const { port, nonce } = started.value;
      const segments = [nonce, tokens.access_token, tokens.refresh_token].map(encodeURIComponent).join("/");
      const response = await fetch(`http://127.0.0.1:${port}/hub-auth/${segments}`);
      if (response.status !== 200) throw new Error(`the loopback listener answered ${response.status}`);
      return false;
    },
    { what: "the page to take the tokens", timeout: 20000, interval },
  );
}

// What protected storage holds, read through the native side.
export async function storedTokens(app) {
  const answer = await app.invoke("auth_tokens_load");
  if (!answer.ok) throw new Error(`auth_tokens_load: ${answer.error}`);
  return answer.value;
}

// No token, nor the signature of one, anywhere in web storage.
export function assertNoTokenIn(text, tokens, assert) {
  for (const token of tokens.filter(Boolean)) {
    const signature = token.split(".").at(-1);
    assert.ok(!text.includes(token), "a token in web storage");
    assert.ok(!text.includes(signature), "a token signature in web storage");
  }
  assert.doesNotMatch(text, /eyJ[\w-]+\.eyJ[\w-]+\.[\w-]+/, "a JWT in web storage");
}

// The account button can lie outside the sidebar's box when the address is
// long, where a pointer cannot reach it: the menu is opened from the keyboard.
export async function signOut(session) {
  const account = await waitForElement(session, '[data-testid="sidebar-user"] button[aria-label="Compte"]');
  await session.post(`/element/${account}/value`, { text: "\uE007" });
  const item = await waitFor(() => findElementByXPath(session, '//*[@role="menuitem"][contains(., "Déconnexion")]').catch(() => null), {
    what: "the sign-out item",
  });
  await click(session, item);
  await waitFor(
    async () =>
      (await session.execute('arguments[0](JSON.parse(localStorage.getItem("tolvek-auth") ?? "{}")?.state?.isAuthenticated ?? false)')) ===
      false,
    { what: "signed out" },
  );
}
