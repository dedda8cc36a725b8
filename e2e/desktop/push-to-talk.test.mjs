// Push-to-talk on a system-wide key combination, in the real application:
// the small GTK program holds the focus, a free combination is stored as the
// push-to-talk shortcut, and the keys are typed through XTEST. A hold
// records while held; a tap starts a toggled dictation that the next tap
// stops, and a tap right after that starts nothing. A combination another
// X client holds is reported as "Raccourci non actif".
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { APP_BINARY, run, sleep, waitFor } from "./lib/process.mjs";
import { backendAnswers, devCall } from "./lib/backend.mjs";
import { waitForElement } from "./lib/app-page.mjs";
import { TEXT_TARGET, TOOLS, assertDeliveredOnce, focusedTarget, historyCount, signedInApp, spokenWav } from "./lib/dictation-road.mjs";

const KEY_GRABBER = path.join(TOOLS, "key-grabber");
const skip = [APP_BINARY, TEXT_TARGET, KEY_GRABBER].find((file) => !existsSync(file));
const SPOKEN = "Examen clinique normal, abdomen souple et indolore.";

// The settings' form, the accelerator the page registers, and xdotool's. A
// letter: with Ctrl and Alt the function keys switch virtual terminals, and
// the server keeps those presses for itself.
const PUSH_TO_TALK = { stored: "Ctrl+Alt+J", accelerator: "Control+Alt+J", keys: "ctrl+alt+j" };
const DEFAULT_PUSH_TO_TALK = "Control+Shift+D";
const SETTINGS_KEY = "tolvek-settings";
const SETTINGS_VERSION = 15;
const DEFAULT_SHORTCUTS = {
  pushToTalk: "Ctrl+Shift+D",
  toggleDictation: "Ctrl+Shift+Space",
  switchMode: "Ctrl+Shift+M",
  toggleAmbient: "Ctrl+Shift+A",
  toggleRecording: "F5",
  clearTranscript: "Ctrl+Shift+Delete",
  copyTranscript: "Ctrl+Shift+C",
  insertPunctuation: "F7",
  newParagraph: "F8",
};

describe("push-to-talk on a global shortcut", { skip: skip ? `not built: ${skip}` : false }, () => {
  let road;
  let wav;
  let target;
  let grabber;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
    wav = spokenWav(road.profile, SPOKEN);
    await waitFor(() => registered(DEFAULT_PUSH_TO_TALK), { what: "the default push-to-talk registered", timeout: 20000 });
    await storeShortcuts({ pushToTalk: PUSH_TO_TALK.stored });
    await waitFor(() => registered(PUSH_TO_TALK.accelerator), { what: "the push-to-talk shortcut registered", timeout: 20000 });
  });

  it("a reloaded page leaves nothing grabbed of the page before it", async () => {
    // The page before the reload held the default push-to-talk; the one
    // after it has another and never asked for that one.
    assert.equal(await registered(DEFAULT_PUSH_TO_TALK), false);
  });

  after(async () => {
    grabber?.kill("SIGTERM");
    target?.stop();
    await devCall("DELETE", "/__dev/recognition/faults").catch(() => undefined);
    await road?.close();
  });

  /** Writes the shortcuts into the stored settings and starts the page again on them. */
  async function storeShortcuts(overrides) {
    await road.app.session.execute(
      `const [key, version, defaults, overrides, done] = arguments;
       const raw = JSON.parse(localStorage.getItem(key) ?? 'null') ?? { state: {}, version };
       raw.state.shortcuts = { ...defaults, ...(raw.state.shortcuts ?? {}), ...overrides };
       localStorage.setItem(key, JSON.stringify(raw));
       setTimeout(() => location.reload(), 0);
       done(true);`,
      [SETTINGS_KEY, SETTINGS_VERSION, DEFAULT_SHORTCUTS, overrides],
    );
    await sleep(500);
    await waitForElement(road.app.session, '[data-testid="app-layout"]');
  }

  async function registered(accelerator) {
    const answer = await road.app.invoke("plugin:global-shortcut|is_registered", { shortcut: accelerator });
    return answer.ok && answer.value === true;
  }

  const recordingIds = async () => new Set((await devCall("GET", "/__dev/recordings")).map((r) => r.session_id));
  const keys = (action) => run("xdotool", [action, PUSH_TO_TALK.keys]);

  async function newRecording(known) {
    return waitFor(async () => (await devCall("GET", "/__dev/recordings")).find((r) => !known.has(r.session_id)), {
      what: "a recording to start",
      timeout: 20000,
    });
  }

  async function holdWhileSpeaking(transcript) {
    target?.stop();
    target = await focusedTarget(road.app);
    await devCall("POST", "/__dev/recognition/transcripts", { text: transcript });
    const known = await recordingIds();
    const history = await historyCount(road.token);
    const pressedAt = Date.now();
    await keys("keydown");
    try {
      await newRecording(known);
      await run("paplay", ["--device=micfeed", wav]);
      await sleep(Math.max(0, 2000 - (Date.now() - pressedAt)));
    } finally {
      await keys("keyup");
    }
    await assertDeliveredOnce(road, target.read, transcript, history);
  }

  it("records while the combination is held and delivers once at its release", async () => {
    await holdWhileSpeaking("Examen clinique normal, abdomen souple et indolore.");
  });

  it("still stops at the release when the backend is slow to start the recording", async () => {
    await devCall("POST", "/__dev/recognition/faults", { action: "delay-started", delayMs: 300 });
    await holdWhileSpeaking("Abdomen souple, pas de défense.");
  });

  it("a tap toggles: the next tap stops, and a tap within the second after starts nothing", async () => {
    target?.stop();
    target = await focusedTarget(road.app);
    const transcript = "Pas de signe de gravité.";
    await devCall("POST", "/__dev/recognition/transcripts", { text: transcript });
    const known = await recordingIds();
    const history = await historyCount(road.token);
    await keys("key");
    const recording = await newRecording(known);
    await run("paplay", ["--device=micfeed", wav]);
    await sleep(500);
    await keys("key");
    await sleep(300);
    await keys("key");
    await assertDeliveredOnce(road, target.read, transcript, history);
    const started = [...(await recordingIds())].filter((id) => !known.has(id));
    assert.deepEqual(started, [recording.session_id], "one recording only");
  });

  it('a combination another application holds shows "Raccourci non actif"', async () => {
    grabber = spawn(KEY_GRABBER, ["k", "ctrl", "alt"], { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    grabber.stdout.setEncoding("utf8");
    grabber.stdout.on("data", (chunk) => (out += chunk));
    await waitFor(() => out.includes("grabbed"), { what: "the other client holding Ctrl+Alt+K" });
    await storeShortcuts({ toggleDictation: "Ctrl+Alt+K" });
    const bodyText = () => road.app.session.execute("arguments[0](document.body.textContent)");
    await waitFor(async () => (await bodyText()).includes("Raccourci non actif"), { what: "the failure toast", timeout: 20000 });
    assert.ok((await bodyText()).includes("(Control+Alt+K) n'a pas pu être enregistré"));
    assert.equal(await registered("Control+Alt+K"), false);
    // The other shortcuts are held all the same.
    assert.equal(await registered(PUSH_TO_TALK.accelerator), true);
  });
});
