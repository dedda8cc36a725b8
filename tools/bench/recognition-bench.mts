// Streams one hour of 16 kHz chunks through the recognition client to the
// local backend on loopback, at an accelerated pace, and prints the client's
// CPU time per second of audio and its peak memory. The second run cuts the
// link every 30 s of audio and also prints the chunks lost or duplicated on
// the backend, which must both be 0 (the exit status says so).
//
// The cut run goes slower (--cut-speed): a reconnect takes half a second or
// more, which must fit in 30 s of audio for the cuts to come every 30 s.
//
//   tools/bench/recognition [--minutes 60] [--speed 200] [--cut-speed 40]
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";
import { encodeWavPcm16 } from "../../web/src/features/recognition/audio-codec.ts";
import { VoiceRecognitionClient, type RecognitionSocket } from "../../web/src/features/recognition/recognition-client.ts";
import { startBackend, type RunningBackend } from "../../web/src/features/recognition/__tests__/dev-backend.ts";

const here = path.dirname(fileURLToPath(import.meta.url));
// The local backend's own WebSocket package (Node 20 has no global WebSocket).
const { WebSocket } = createRequire(path.join(here, "../dev-backend/package.json"))("ws");
const CHUNK_SAMPLES = 4096;
const CHUNK_SECONDS = CHUNK_SAMPLES / 16000;

function option(name: string, fallback: number): number {
  const index = process.argv.indexOf(`--${name}`);
  const value = index >= 0 ? Number(process.argv[index + 1]) : fallback;
  if (!Number.isFinite(value) || value <= 0) throw new Error(`--${name} invalide`);
  return value;
}

const minutes = option("minutes", 60);
const steadySpeed = option("speed", 200);
const cutSpeed = option("cut-speed", 40);
const chunkCount = Math.round((minutes * 60) / CHUNK_SECONDS);

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function run(backend: RunningBackend, speed: number, dropEverySeconds: number | null) {
  const anonId = (await backend.control("POST", "/auth/sessions/anonymous", {})).anon_id as string;
  const wsBase = backend.url.replace(/^http/, "ws");
  let reconnects = 0;
  const client = new VoiceRecognitionClient({
    environment: {
      socketUrl: () => `${wsBase}/ws/voice-recognition?device=desktop&device_instance=bench&anon_session_id=${anonId}`,
      credentials: () => ({ accessToken: null, anonId }),
      ensureAnonymousSession: async () => anonId,
      renewAnonymousSession: async () => false,
      createSocket: (url) => new WebSocket(url) as unknown as RecognitionSocket,
    },
  });
  const errors: string[] = [];
  await client.connect({
    onError: (error) => errors.push(error.message),
    onConnectionStatus: (status) => {
      if (status === "reconnecting") reconnects += 1;
    },
  });
  await client.startRecording("fr");
  const sessionId = client.getRecordingSessionId()!;
  if (dropEverySeconds !== null) {
    const every = Math.round(dropEverySeconds / CHUNK_SECONDS);
    await backend.control("POST", "/__dev/recognition/faults", { action: "drop", afterChunks: every, repeat: true });
  }

  const tone = Float32Array.from({ length: CHUNK_SAMPLES }, (_, i) => 0.3 * Math.sin((2 * Math.PI * 440 * i) / 16000));
  const template = encodeWavPcm16(tone, 16000);
  let peakRss = 0;
  let peakHeap = 0;
  const sample = () => {
    const usage = process.memoryUsage();
    peakRss = Math.max(peakRss, usage.rss);
    peakHeap = Math.max(peakHeap, usage.heapUsed);
  };
  const sampler = setInterval(sample, 50);
  const cpuBefore = process.cpuUsage();
  const began = performance.now();
  for (let i = 0; i < chunkCount; i++) {
    // A fresh buffer per chunk, as the capture hands over.
    client.sendAudio(template.slice(0));
    const due = ((i + 1) * CHUNK_SECONDS * 1000) / speed;
    const late = due - (performance.now() - began);
    if (late > 2) await sleep(late);
  }
  if (dropEverySeconds !== null) await backend.control("DELETE", "/__dev/recognition/faults");
  const text = await client.finishAndTranscribe("voice_dictation");
  const cpu = process.cpuUsage(cpuBefore);
  const wallSeconds = (performance.now() - began) / 1000;
  clearInterval(sampler);
  sample();
  client.disconnect();

  const held = await backend.control("GET", `/__dev/recordings/${sessionId}`);
  const received = new Set<number>(held.sequence_numbers);
  let lost = 0;
  for (let seq = 1; seq <= chunkCount; seq++) if (!received.has(seq)) lost += 1;
  const audioSeconds = chunkCount * CHUNK_SECONDS;
  return {
    audioSeconds,
    wallSeconds,
    cpuMsPerAudioSecond: (cpu.user + cpu.system) / 1000 / audioSeconds,
    peakRssMiB: peakRss / 1024 / 1024,
    peakHeapMiB: peakHeap / 1024 / 1024,
    reconnects,
    lost,
    duplicated: held.duplicates as number,
    dropped: client.getDroppedAudioChunks(),
    transcribed: text.length > 0,
    errors,
  };
}

function print(title: string, result: Awaited<ReturnType<typeof run>>, withLinkFigures: boolean) {
  console.log(`\n${title}`);
  console.log(`  audio streamed           ${(result.audioSeconds / 60).toFixed(1)} min (${chunkCount} chunks) in ${result.wallSeconds.toFixed(1)} s`);
  console.log(`  client CPU               ${result.cpuMsPerAudioSecond.toFixed(3)} ms per second of audio`);
  console.log(`  client peak memory       RSS ${result.peakRssMiB.toFixed(1)} MiB, heap ${result.peakHeapMiB.toFixed(1)} MiB`);
  if (withLinkFigures) {
    console.log(`  link cuts survived       ${result.reconnects}`);
    console.log(`  chunks lost              ${result.lost}`);
    console.log(`  chunks duplicated        ${result.duplicated}`);
  }
  if (result.dropped > 0) console.log(`  chunks refused (cap)     ${result.dropped}`);
  if (result.errors.length > 0) console.log(`  errors                   ${result.errors.join(" | ")}`);
}

// The client's own diagnostics (one line per cut) would bury the figures.
console.info = () => undefined;
console.warn = () => undefined;
const backend = await startBackend();
let failed = false;
try {
  const steady = await run(backend, steadySpeed, null);
  print(`Recognition client, steady link (${steadySpeed}× real time)`, steady, false);
  const cut = await run(backend, cutSpeed, 30);
  print(`Recognition client, link cut every 30 s of audio (${cutSpeed}× real time)`, cut, true);
  failed = [steady, cut].some((r) => r.lost !== 0 || r.duplicated !== 0 || r.dropped !== 0 || !r.transcribed);
} finally {
  await backend.stop();
}
process.exit(failed ? 1 : 0);
