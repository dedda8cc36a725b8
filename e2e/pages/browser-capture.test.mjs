// The browser capture of the web UI in Debian's chromium, its fake media
// device fed from a WAV file: the worklet file, the resampler and the WAV
// encoder turn what the "microphone" plays into 16 kHz chunks.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFile, mkdtemp, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";
import { ROOT } from "./lib/browser.mjs";
import { startStaticServer } from "./lib/static-server.mjs";
import { bundleWebModules } from "../lib/web-bundle.mjs";
import { CHROMIUM, CHROMIUM_FLAGS } from "../lib/chromium.mjs";

const FLAGS = [...CHROMIUM_FLAGS, "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"];

// The harness page exposes the capture module; esbuild comes with the local backend's tools.
const HARNESS = `
import { createBrowserAudioCapture } from './web/src/features/recognition/browser-capture.ts';
window.runCapture = async (ms) => {
  const capture = createBrowserAudioCapture();
  const chunks = [];
  let loudest = 0;
  const errors = [];
  capture.onAudioData((wav) => chunks.push(wav));
  capture.onAudioLevel((level) => { loudest = Math.max(loudest, level); });
  capture.onError((error) => errors.push(error.message));
  await capture.start();
  await new Promise((resolve) => setTimeout(resolve, ms));
  await capture.stop();
  const headers = chunks.map((wav) => {
    const view = new DataView(wav);
    return { rate: view.getUint32(24, true), bytes: view.getUint32(40, true), size: wav.byteLength };
  });
  let peak = 0;
  for (const wav of chunks) {
    const samples = new Int16Array(wav, 44);
    for (const s of samples) peak = Math.max(peak, Math.abs(s));
  }
  return { headers, loudest, peak, errors };
};
`;

describe("browser capture in chromium", () => {
  let dir;
  let server;
  let context;

  before(async () => {
    dir = await mkdtemp(path.join(os.tmpdir(), "tolvek-capture-"));
    const wav = path.join(dir, "voix.wav");
    execFileSync("sox", ["-n", "-r", "48000", "-c", "1", "-b", "16", wav, "synth", "10", "sine", "440", "vol", "0.5"]);
    await writeFile(path.join(dir, "harness.js"), await bundleWebModules(HARNESS, { format: "esm" }));
    await copyFile(path.join(ROOT, "web/public/pcm-recorder-worklet.js"), path.join(dir, "pcm-recorder-worklet.js"));
    await writeFile(path.join(dir, "index.html"), '<!doctype html><meta charset="utf-8"><script type="module" src="/harness.js"></script>');
    server = await startStaticServer(dir);
    const profile = path.join(dir, "profile");
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [...FLAGS, `--use-file-for-fake-audio-capture=${wav}`],
    });
  });

  after(async () => {
    await context?.close();
    await server?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("delivers 16 kHz WAV chunks of what the microphone plays, in real time", async () => {
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => typeof window.runCapture === "function");
    const result = await page.evaluate(() => window.runCapture(3000));
    assert.deepEqual(result.errors, []);
    assert.ok(result.headers.length > 0, "aucune trame");
    for (const header of result.headers) {
      assert.equal(header.rate, 16000);
      assert.equal(header.size, 44 + header.bytes);
    }
    const seconds = result.headers.reduce((sum, h) => sum + h.bytes / 2, 0) / 16000;
    // 3 s of capture, less the start-up (long on a busy machine) and the last
    // partial block of 4,096 input samples; never more than was captured.
    assert.ok(seconds > 1 && seconds <= 3.1, `${seconds} s capturées`);
    // The page asks for noise suppression and gain control, which damp a
    // steady tone more or less depending on how busy the machine is; a
    // silent or garbled capture still stays far below this.
    assert.ok(result.peak > 2000, `crête ${result.peak}`);
    assert.ok(result.loudest > 0.5, `niveau ${result.loudest}`);
  });
});
