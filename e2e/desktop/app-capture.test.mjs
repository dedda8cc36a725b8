// Native capture end to end in the real application: the page's capture
// front and recognition client (the application's own modules, loaded into
// the main window's page, doing what the dictation controller will do)
// record what the PulseAudio virtual microphone hears while a spoken WAV
// plays into it; the local backend's assembled recording must last what was
// played and hold every chunk once.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { run } from "./lib/process.mjs";
import { BACKEND, backendAnswers, recordingOf } from "./lib/backend.mjs";
import { newProfile, openApp, removeProfile, waitForElement } from "./lib/app-page.mjs";
import { bundleWebModules } from "../lib/web-bundle.mjs";

const TOLERANCE_MS = 300;
const SPOKEN = "Patient de cinquante-deux ans, tension artérielle normale, pas de fièvre, auscultation pulmonaire sans particularité.";

// The dictation controller's part, in a few lines: capture chunks go to the
// client as they come, the stop drains the capture then asks for the text.
const DRIVER = `
import { AudioCapture, VoiceRecognitionClient } from './web/src/features/recognition/index.ts';

let run = null;
window.__E2E_DICTATION__ = {
  async start() {
    const errors = [];
    const client = new VoiceRecognitionClient();
    const capture = new AudioCapture();
    run = { client, capture, errors, forwarded: 0, nativeEvents: 0 };
    const unlisten = await window.__TOLVEK_BRIDGE__.listen('native-audio-chunk', () => { run.nativeEvents += 1; });
    run.unlisten = unlisten;
    await client.connect({ onError: (error) => errors.push(error.message) });
    await client.startRecording('fr-FR');
    capture.onAudioData((wav) => { run.forwarded += 1; client.sendAudio(wav); });
    capture.onError((error) => errors.push(error.message));
    await capture.start(null, false);
    return client.getRecordingSessionId();
  },
  async stop() {
    const { client, capture, errors } = run;
    await capture.stop();
    const sessionId = client.getRecordingSessionId();
    const transcript = await client.finishAndTranscribe('voice_dictation');
    client.disconnect();
    run.unlisten();
    return {
      sessionId,
      transcript,
      errors,
      forwarded: run.forwarded,
      nativeEvents: run.nativeEvents,
      dropped: client.getDroppedAudioChunks(),
    };
  },
};
`;

function bundleDriver() {
  return bundleWebModules(DRIVER, {
    sourcefile: "dictation-driver.ts",
    // The same backend as the application's own build.
    define: { "import.meta.env": JSON.stringify({ VITE_API_BASE_URL: BACKEND }) },
  });
}

function wavDurationMs(file) {
  const seconds = Number(execFileSync("soxi", ["-D", file], { encoding: "utf8" }).trim());
  return seconds * 1000;
}

describe("native capture in the real application", () => {
  let profile;
  let app;
  let driver;
  let wav;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    profile = await newProfile();
    wav = path.join(profile, "dictee.wav");
    execFileSync("espeak-ng", ["-v", "fr", "-s", "150", "-w", wav, SPOKEN]);
    driver = await bundleDriver();
    app = await openApp(profile);
    await waitForElement(app.session, '[data-testid="app-layout"]');
  });

  after(async () => {
    await app?.close();
    await removeProfile(profile);
  });

  it("the backend assembles what the microphone heard, every chunk once", async () => {
    const playedMs = wavDurationMs(wav);
    assert.ok(playedMs > 3000, `a dictation of some length (${playedMs} ms)`);

    const started = await app.session.execute(`${driver}
      const done = arguments[arguments.length - 1];
      window.__E2E_DICTATION__.start().then((id) => done({ id }), (error) => done({ error: String(error?.message ?? error) }));`);
    assert.ok(started.id, `recording started: ${JSON.stringify(started)}`);

    await run("paplay", ["--device=micfeed", wav]);

    const result = await app.session.execute(`const done = arguments[arguments.length - 1];
      window.__E2E_DICTATION__.stop().then(done, (error) => done({ error: String(error?.message ?? error) }));`);
    assert.equal(result.error, undefined, result.error);
    assert.deepEqual(result.errors, []);
    assert.equal(result.sessionId, started.id);
    assert.equal(result.dropped, 0);
    assert.ok(
      result.forwarded > 0 && result.forwarded === result.nativeEvents,
      `every native chunk forwarded (${result.forwarded} of ${result.nativeEvents})`,
    );

    const recording = await recordingOf(started.id);
    assert.equal(recording.stopped, true);
    assert.equal(recording.duplicates, 0);
    const expected = Array.from({ length: result.forwarded }, (_, i) => i + 1);
    assert.deepEqual(
      [...recording.sequence_numbers].sort((a, b) => a - b),
      expected,
      "every sequence number once",
    );
    assert.ok(
      Math.abs(recording.duration_ms - playedMs) <= TOLERANCE_MS,
      `recorded ${recording.duration_ms} ms for ${Math.round(playedMs)} ms played`,
    );
    assert.equal(result.transcript, recording.transcript);
  });
});
