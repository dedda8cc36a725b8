// A physician speaks at the press, in the real application: the small GTK
// program holds the focus, the dictation shortcut is typed through XTEST, and
// the sentence starts playing into the virtual microphone 100 ms later,
// before the link and the server's recording are up. The server's recording
// must hold the whole sentence: its sound lasts as long as the sentence's,
// and begins after some silence (nothing was cut from its start). The first
// dictation after start-up (connection and sound stream cold) and the next.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { APP_BINARY, run, sleep } from "./lib/process.mjs";
import { BACKEND, backendAnswers, devCall } from "./lib/backend.mjs";
import {
  TEXT_TARGET,
  assertDeliveredOnce,
  dictationShortcutReady,
  focusedTarget,
  historyCount,
  pressDictationShortcut,
  signedInApp,
  spokenWav,
} from "./lib/dictation-road.mjs";
import { soundSpan } from "./lib/wav-sound.mjs";

const skip = [APP_BINARY, TEXT_TARGET].find((file) => !existsSync(file));
const SPOKEN = "Patiente de soixante ans, douleur abdominale depuis trois jours, sans fièvre ni vomissement.";
const SPEECH_AFTER_PRESS_MS = 100;
// The sound is read in 10 ms windows on each side, and resampled once.
const SPAN_TOLERANCE_MS = 40;

describe("speaking at the press", { skip: skip ? `not built: ${skip}` : false }, () => {
  let road;
  let wav;
  let spoken;
  let target;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    road = await signedInApp();
    wav = spokenWav(road.profile, SPOKEN);
    spoken = soundSpan(readFileSync(wav));
    await dictationShortcutReady(road.app);
  });

  after(async () => {
    target?.stop();
    await road?.close();
  });

  const recordingIds = async () => new Set((await devCall("GET", "/__dev/recordings")).map((r) => r.session_id));

  async function dictateAtThePress(transcript) {
    target?.stop();
    target = await focusedTarget(road.app);
    await devCall("POST", "/__dev/recognition/transcripts", { text: transcript });
    const known = await recordingIds();
    const history = await historyCount(road.token);
    const pressedAt = Date.now();
    await pressDictationShortcut();
    await sleep(Math.max(0, SPEECH_AFTER_PRESS_MS - (Date.now() - pressedAt)));
    await run("paplay", ["--device=micfeed", wav]);
    await sleep(400);
    await pressDictationShortcut();
    await assertDeliveredOnce(road, target.read, transcript, history);
    const [sessionId] = [...(await recordingIds())].filter((id) => !known.has(id));
    assert.ok(sessionId, "a recording was made");
    const response = await fetch(`${BACKEND}/__dev/recordings/${encodeURIComponent(sessionId)}/audio`);
    assert.equal(response.status, 200);
    return soundSpan(Buffer.from(await response.arrayBuffer()));
  }

  for (const [which, transcript] of [
    ["the first dictation after start-up", "Douleur abdominale depuis trois jours."],
    ["the next dictation", "Sans fièvre ni vomissement."],
  ]) {
    it(`${which} holds the whole sentence`, async () => {
      const held = await dictateAtThePress(transcript);
      assert.ok(held, "the recording holds sound");
      const heldMs = held.lastMs - held.firstMs;
      const spokenMs = spoken.lastMs - spoken.firstMs;
      assert.ok(
        heldMs >= spokenMs - SPAN_TOLERANCE_MS,
        `the recording's sound lasts ${heldMs} ms, the sentence's ${spokenMs} ms (from ${held.firstMs} ms in)`,
      );
      // Sound from the recording's first window on means its start was cut.
      assert.ok(held.firstMs > 0, `the recording's sound begins at ${held.firstMs} ms`);
    });
  }
});
