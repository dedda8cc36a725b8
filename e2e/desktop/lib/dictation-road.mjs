// The road of one dictation in the real application, shared by its
// end-to-end suite and its benchmark: a signed-in application, the small GTK
// program holding the focus, and a dictation started and stopped from the
// tray while a phrase plays into the virtual microphone.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, statSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { ROOT, run, sleep, waitFor } from "./process.mjs";
import { BACKEND, backendAnswers, devCall, signedUpUser } from "./backend.mjs";
import { gdbusCall, menuItemId, trayBusName } from "./dbus.mjs";
import { handTokens, newProfile, openApp, removeProfile, waitForElement, waitForSignedIn } from "./app-page.mjs";

export const TOOLS = process.env.TOLVEK_INJECTOR_TOOLS ?? path.join(ROOT, "build/native/tests/injector");
export const TEXT_TARGET = path.join(TOOLS, "text-target");
/** The session-bus caller that keeps its connection (`openBusCaller`). */
export const BUS_CALLER = path.join(TOOLS, "bus-caller");
const TOGGLE = "Démarrer la dictée";
const FOCUS_GRACE_MS = 300;

export async function asUser(token, method, route, body) {
  const headers = { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "content-type": "application/json" }) };
  const response = await fetch(`${BACKEND}${route}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  if (response.status === 204) return null;
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status}`);
  return response.json();
}

/** Nobody holds the account's classic dictation slot. */
export const slotFree = async (token) => (await asUser(token, "GET", "/api/v1/voice-recognition/occupancy/classic")) === null;

export const historyCount = async (token) => (await asUser(token, "GET", "/api/v1/voice-recognition/history")).records.length;

/**
 * The transcript lands in the field once (nothing more comes after it), the
 * slot is free again, and the history holds one record more than `historyBefore`.
 */
export async function assertDeliveredOnce(road, read, transcript, historyBefore) {
  await waitFor(() => read() === transcript, { what: `the text in the field (${JSON.stringify(read())})`, timeout: 30000 });
  await sleep(1500);
  if (read() !== transcript) throw new Error(`delivered more than once: ${JSON.stringify(read())}`);
  await waitFor(() => slotFree(road.token), { what: "the dictation slot free again", timeout: 15000 });
  const now = await historyCount(road.token);
  if (now !== historyBefore + 1) throw new Error(`${now - historyBefore} history records for one dictation`);
}

export function spokenWav(dir, text) {
  const wav = path.join(dir, `dictee-${Date.now()}.wav`);
  execFileSync("espeak-ng", ["-v", "fr", "-s", "150", "-w", wav, text]);
  return wav;
}

/**
 * The application on a fresh profile, signed in as a new account; the page
 * has settled on the session. `env` adds to the application's environment.
 */
export async function signedInApp({ env = {} } = {}) {
  const profile = await newProfile();
  const app = await openApp(profile, { env });
  let user;
  let tokens;
  try {
    await waitForElement(app.session, '[data-testid="app-layout"]');
    ({ user, tokens } = await signedUpUser());
    await handTokens(app, tokens);
    await waitForSignedIn(app.session, user.email);
    // The page starts again on the new session: wait until it has stayed up a moment.
    const pageStart = () => app.session.execute("arguments[0](performance.timeOrigin)");
    let seen = await pageStart();
    await waitFor(
      async () => {
        await sleep(1500);
        const now = await pageStart();
        const settled = now === seen;
        seen = now;
        return settled;
      },
      { what: "the page to settle on the session", timeout: 30000 },
    );
    await waitForSignedIn(app.session, user.email);
  } catch (error) {
    // A suite whose set-up failed has no road to close: nothing it opened
    // may outlive it, or the suites after it would wait for ever.
    await app.close().catch(() => undefined);
    await removeProfile(profile).catch(() => undefined);
    throw error;
  }
  const road = {
    app,
    profile,
    user,
    token: tokens.access_token,
    // The application open on the profile now, which a restart replaces.
    async close() {
      await road.app.close();
      await removeProfile(profile);
    },
  };
  return road;
}

/** A suite's start: the local backend answers, the application is signed in, and the phrase is a WAV to play. */
export async function spokenRoad(spoken) {
  if (!(await backendAnswers())) throw new Error("the local backend must run (e2e/run starts it)");
  const road = await signedInApp();
  return { road, wav: spokenWav(road.profile, spoken) };
}

/**
 * The physician was in the application, then went to the other program; its
 * field starts empty, or as `args` of the program say (`--text=…`).
 */
export async function focusedTarget(app, { args = [] } = {}) {
  await app.invoke("plugin:window|set_focus", { label: "main" });
  const mainFocused = async () => (await app.invoke("plugin:window|is_focused", { label: "main" })).value === true;
  await waitFor(mainFocused, { what: "main focused" });
  const target = await spawnTarget({ args });
  await waitFor(async () => !(await mainFocused()), { what: "main unfocused" });
  // A window left less than 300 ms ago still counts as the one the user works in.
  await sleep(FOCUS_GRACE_MS + 200);
  return target;
}

/** "START:END" as [start, end], or null. */
export function selectionOf(text) {
  const found = /^(\d+):(\d+)$/.exec(text.trim());
  return found ? [Number(found[1]), Number(found[2])] : null;
}

/** One more small GTK program, which takes the focus from whatever had it; answers once it has the focus. */
export async function spawnTarget({ args = [] } = {}) {
  const field = path.join(mkdtempSync(path.join(os.tmpdir(), "tolvek-dictation-")), "field");
  const child = spawn(TEXT_TARGET, [...args, field], { stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => (out += chunk));
  await waitFor(() => /^ready$/m.test(out), { what: "text-target focused", timeout: 15000 });
  return {
    read: () => (existsSync(field) ? readFileSync(field, "utf8") : ""),
    changedAt: () => (existsSync(field) ? statSync(field).mtimeMs : 0),
    /** The text area's selection as [start, end] in characters, equal at a caret. */
    selection: () => selectionOf(existsSync(`${field}.selection`) ? readFileSync(`${field}.selection`, "utf8") : ""),
    stop() {
      if (child.exitCode === null) child.kill("SIGTERM");
    },
  };
}

/** The dictation shortcut: the page's accelerator and the keys xdotool types. */
export const DICTATION_SHORTCUT = { accelerator: "Control+Shift+Space", keys: "ctrl+shift+space" };

/** Waits until the page has the dictation shortcut registered with the host. */
export async function dictationShortcutReady(app) {
  const registered = async () => {
    const answer = await app.invoke("plugin:global-shortcut|is_registered", { shortcut: DICTATION_SHORTCUT.accelerator });
    return answer.ok && answer.value === true;
  };
  await waitFor(registered, { what: "the dictation shortcut registered", timeout: 20000 });
}

/** Types the dictation shortcut, as the physician presses it. */
export const pressDictationShortcut = () => run("xdotool", ["key", DICTATION_SHORTCUT.keys]);

// The tray item is looked up beforehand, so that the stop is one bus call;
// answers the click. With `bus` (`openBusCaller`), the call goes over its
// open connection, as a panel's does, instead of a new gdbus process.
export async function trayToggle(app, bus = null) {
  const { menuPath, id } = await menuItemId(app.pid, TOGGLE);
  const event = "com.canonical.dbusmenu.Event";
  if (bus) return () => bus.call(trayBusName(app.pid), menuPath, event, `(${id}, 'clicked', <0>, uint32 0)`);
  return () => gdbusCall(trayBusName(app.pid), menuPath, event, String(id), "clicked", "<0>", "0");
}

export const overlayVisible = async (app) => (await app.invoke("plugin:window|is_visible", { label: "overlay" })).value === true;

/**
 * Registers the transcript, starts from the tray, plays `wav` (running
 * `during` meanwhile) and stops from the tray. Answers the recording's
 * session id and the moments of the start and of the stop. With `toggle`,
 * the dictation is started and stopped by it instead (a control in the
 * page); with `start`, only started by it (a shortcut). With `bus`, the
 * tray's calls go over that caller's open connection.
 */
export async function dictate(app, { transcript, wav, during = async () => undefined, toggle = undefined, start = undefined, bus = null }) {
  const clickToggle = toggle ?? (await trayToggle(app, bus));
  await devCall("POST", "/__dev/recognition/transcripts", { text: transcript });
  const known = new Set((await devCall("GET", "/__dev/recordings")).map((r) => r.session_id));
  const startedAt = Date.now();
  await (start ?? clickToggle)();
  const recording = await waitFor(async () => (await devCall("GET", "/__dev/recordings")).find((r) => !known.has(r.session_id)), {
    what: "the recording to start",
    timeout: 20000,
  });
  if (!toggle) await waitFor(() => overlayVisible(app), { what: "the overlay shown", timeout: 10000 });
  const playing = run("paplay", ["--device=micfeed", wav]);
  await during();
  await playing;
  const stoppedAt = Date.now();
  await clickToggle();
  return { sessionId: recording.session_id, startedAt, stoppedAt };
}

/**
 * The text of the floating windows' pages (the overlay among them): every
 * window but the session's current one (the main window), which it stays on.
 */
export async function overlayText(app) {
  const { session } = app;
  const current = await session.get("/window");
  let text = "";
  for (const handle of await session.windowHandles()) {
    if (handle === current) continue;
    await session.switchTo(handle);
    text += `${await session.execute('arguments[0](document.body ? document.body.innerText : "")')}\n`;
  }
  await session.switchTo(current);
  return text;
}

/** Runs a function body in the page of the session's current window and answers its value. */
export const inPage = (session, script) => session.execute(`arguments[0]((() => { ${script} })())`);

export const countOf = (text, part) => text.split(part).length - 1;
