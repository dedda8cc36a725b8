// The dictation road when the world moves under it, in the real application
// with the local backend and the virtual microphone: the focus goes to
// another program while the restructure is slow, the recognition server
// errs in the middle of the speech, the restructure never answers, and the
// tray is clicked while a paired phone dictates. Each time the text goes
// nowhere it does not belong, what was said is kept once, and the next
// dictation starts.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { APP_BINARY, run, sleep, waitFor } from "./lib/process.mjs";
import { devCall } from "./lib/backend.mjs";
import { pairPhone, phone } from "./lib/phone.mjs";
import {
  TEXT_TARGET,
  assertDeliveredOnce,
  asUser,
  dictate,
  focusedTarget,
  historyCount,
  inPage,
  overlayVisible,
  slotFree,
  spawnTarget,
  spokenRoad,
  spokenWav,
  trayToggle,
} from "./lib/dictation-road.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : !existsSync(TEXT_TARGET) ? `not built: ${TEXT_TARGET}` : false;
const SPOKEN = "Patient de cinquante-deux ans, tension normale, pas de fièvre.";
// About seven seconds of speech: the error frame comes in its middle.
const LONG_SPOKEN =
  "Patient de soixante ans revu ce matin pour une toux sèche depuis trois semaines, sans fièvre, auscultation pulmonaire normale, pas de dyspnée.";
const RESTRUCTURE = "/api/v1/ai-assistant/tolvek/restructure";
// The bound of one restructure in the page.
const RESTRUCTURE_BOUND_MS = 30_000;

describe("the dictation road when the focus, the server or the AI fail it", { skip }, () => {
  let road;
  let wav;
  let longWav;
  const targets = [];

  before(async () => {
    ({ road, wav } = await spokenRoad(SPOKEN));
    longWav = spokenWav(road.profile, LONG_SPOKEN);
  });

  afterEach(async () => {
    await devCall("DELETE", "/__dev/faults");
    await devCall("DELETE", "/__dev/recognition/faults");
    for (const target of targets.splice(0)) target.stop();
  });

  after(async () => {
    for (const target of targets.splice(0)) target.stop();
    await road?.close();
  });

  const toasts = () =>
    inPage(
      road.app.session,
      `return [...document.querySelectorAll('[data-testid="toast"]')].map((node) => ({
        title: node.querySelector('[data-testid="toast-title"]')?.textContent ?? "",
        description: node.querySelector('[data-testid="toast-description"]')?.textContent ?? "",
      }));`,
    );
  const toastTitled = async (title) => (await toasts()).find((toast) => toast.title === title);
  const records = async () => (await asUser(road.token, "GET", "/api/v1/voice-recognition/history")).records;
  const restructureAsked = async () =>
    (await devCall("GET", "/__dev/requests")).some((request) => request.method === "POST" && request.path === RESTRUCTURE);

  async function newTarget() {
    const target = await focusedTarget(road.app);
    targets.push(target);
    return target;
  }

  it("pastes nothing when the focus moves to another program during a slow restructure, and says the text is in the history", async () => {
    const first = await newTarget();
    const historyBefore = await historyCount(road.token);
    await devCall("DELETE", "/__dev/requests");
    // Long enough for the second program to start and take the focus on a loaded machine.
    await devCall("POST", "/__dev/faults", { path: RESTRUCTURE, method: "POST", action: "delay", ms: 8000 });
    await dictate(road.app, { transcript: "Mode assistant, patient revu ce matin, tension normale", wav });
    await waitFor(restructureAsked, { what: "the restructure asked", timeout: 30000 });
    const second = await spawnTarget();
    targets.push(second);

    const shown = await waitFor(() => toastTitled("Texte non inséré"), { what: "the message that nothing was pasted", timeout: 30000 });
    assert.match(shown.description, /n’a plus le focus/);
    assert.match(shown.description, /dans l’historique/);
    await sleep(1500);
    assert.equal(first.read(), "", "the program of the dictation received nothing after the focus left it");
    assert.equal(second.read(), "", "the program that took the focus received nothing");

    const now = await records();
    assert.equal(now.length, historyBefore + 1);
    assert.match(now[0].final_text, /^Compte rendu — serveur local/, "the restructured text is in the history");
    await waitFor(() => slotFree(road.token), { what: "the slot free", timeout: 15000 });

    // Back to plain dictation for the next case.
    await newTarget();
    await dictate(road.app, { transcript: "Mode dictée", wav });
    await waitFor(() => slotFree(road.token), { what: "the slot free", timeout: 20000 });
  });

  it("keeps the words sent before an error frame in the history and closes the microphone", async () => {
    const target = await newTarget();
    const historyBefore = await historyCount(road.token);
    // The capture starts at the press; the server errs once it holds three seconds of audio, in the middle of the speech.
    await devCall("POST", "/__dev/recognition/faults", { action: "error-frame", afterAudioMs: 3000 });
    const known = new Set((await devCall("GET", "/__dev/recordings")).map((r) => r.session_id));
    const toggle = await trayToggle(road.app);
    await toggle();
    const recording = await waitFor(async () => (await devCall("GET", "/__dev/recordings")).find((r) => !known.has(r.session_id)), {
      what: "the recording to start",
      timeout: 20000,
    });
    const playing = run("paplay", ["--device=micfeed", longWav]);
    await waitFor(() => microphoneStreams() > 0, { what: "our microphone stream", timeout: 4000 });
    await playing;

    const record = await waitFor(async () => (await records()).find((r) => r.recording_session_id === recording.session_id), {
      what: "the record of the part sent",
      timeout: 30000,
    }).catch(async (error) => {
      const held = await devCall("GET", `/__dev/recordings/${recording.session_id}`);
      throw new Error(
        `${error.message}; server: ${JSON.stringify({ ...held, sequence_numbers: held.sequence_numbers.length })}; ${JSON.stringify(await toasts())}`,
      );
    });
    assert.equal((await records()).length, historyBefore + 1);
    assert.equal(record.status, "success");
    assert.match(record.raw_transcript, /secondes d’audio/);
    // What was sent until the error, not the whole speech.
    assert.ok(record.duration_ms >= 2500 && record.duration_ms <= wavDurationMs(longWav) - 1000, `${record.duration_ms} ms kept`);
    await waitFor(() => microphoneStreams() === 0, { what: "the microphone closed", timeout: 5000 });
    const error = await waitFor(() => toastTitled("Erreur"), { what: "the error told", timeout: 10000 });
    assert.match(error.description, /historique/);
    assert.equal(target.read(), "", "nothing pasted");
    await waitFor(() => slotFree(road.token), { what: "the slot free", timeout: 15000 });
  });

  it("delivers the raw text with its warning within the bound of a restructure that never answers, and starts again", async () => {
    const target = await newTarget();
    await devCall("POST", "/__dev/faults", { path: RESTRUCTURE, method: "POST", action: "hang" });
    const { stoppedAt } = await dictate(road.app, { transcript: "Mode assistant, patient de soixante ans, toux sèche", wav });
    await waitFor(() => target.read() !== "", { what: "the raw text in the field", timeout: RESTRUCTURE_BOUND_MS + 20000, interval: 250 });
    const took = Date.now() - stoppedAt;
    assert.equal(target.read(), "patient de soixante ans, toux sèche");
    assert.ok(took < RESTRUCTURE_BOUND_MS + 10000, `delivered ${took} ms after the stop`);
    assert.ok(await toastTitled("Mise en forme IA indisponible"), "the warning shown");
    await waitFor(() => slotFree(road.token), { what: "the slot free", timeout: 15000 });

    // A new dictation starts and is delivered.
    await devCall("DELETE", "/__dev/faults");
    const next = await newTarget();
    await dictate(road.app, { transcript: "Mode dictée, deuxième dictée.", wav });
    await waitFor(() => next.read() === "deuxième dictée.", {
      what: `the next dictation (${JSON.stringify(next.read())})`,
      timeout: 30000,
    });
  });

  // The overlay shows "recording" for the phone's session: a tray click then
  // must not finish the last local recording again.
  it("pastes nothing again and keeps one record when the tray is clicked during a phone's dictation, after a delivered one", async () => {
    const mobile = phone(road.token);
    const machine = await waitFor(async () => (await mobile.machines()).find((entry) => entry.online), {
      what: "the computer announced",
      timeout: 20000,
    });
    const { pairingId, key } = await pairPhone(road.app, mobile, machine.id);
    const phoneCommand = async (fields) => {
      const answer = await mobile.post(await mobile.command(key, { machineId: machine.id, pairingId, ...fields }));
      assert.equal(answer.status, 202);
    };

    const target = await newTarget();
    const historyBefore = await historyCount(road.token);
    await dictate(road.app, { transcript: "Mode dictée, tension normale.", wav });
    await assertDeliveredOnce(road, target.read, "tension normale.", historyBefore);
    const transcriptionsBefore = await transcriptionsAsked();

    await phoneCommand({ kind: "start" });
    await waitFor(async () => !(await slotFree(road.token)), { what: "the phone's session holding the slot", timeout: 10000 });
    await waitFor(() => overlayVisible(road.app), { what: "the overlay shown for the phone", timeout: 10000 });
    const click = await trayToggle(road.app);
    await click();
    await sleep(3000);
    assert.equal(target.read(), "tension normale.", "the tray's click pasted the last dictation again");
    assert.equal(await transcriptionsAsked(), transcriptionsBefore, "the last recording transcribed again");

    await phoneCommand({ kind: "stop", text: "" });
    await waitFor(() => slotFree(road.token), { what: "the slot free after the phone's session", timeout: 15000 });
    await sleep(1500);
    assert.equal(target.read(), "tension normale.");
    assert.equal(await historyCount(road.token), historyBefore + 1);
  });
});

/** How many transcriptions the recognition server was asked for. */
async function transcriptionsAsked() {
  return (await devCall("GET", "/__dev/recordings")).reduce((sum, recording) => sum + recording.transcription_starts, 0);
}

/** How long a WAV file plays, from its header's byte rate. */
function wavDurationMs(file) {
  const bytes = readFileSync(file);
  return Math.round(((bytes.length - 44) / bytes.readUInt32LE(28)) * 1000);
}

/**
 * How many recording streams of an application PulseAudio serves now: the
 * session's server has no other application recording than ours (its own
 * virtual microphone's stream has no client).
 */
function microphoneStreams() {
  const listing = execFileSync("pactl", ["list", "source-outputs", "short"], { encoding: "utf8" });
  return listing
    .split("\n")
    .map((line) => line.split("\t"))
    .filter((fields) => fields.length > 2 && fields[2] !== "-").length;
}
