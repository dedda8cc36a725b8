// Streams one hour of 16 kHz chunks through the recognition client to the
// local backend on loopback, at an accelerated pace, and prints the client's
// CPU time per second of audio and its peak memory. The second run cuts the
// link every 30 s of audio and also prints the chunks lost or duplicated on
// the backend, which must both be 0 (the exit status says so). The third,
// the harder link, cuts it every 5 s of audio and, at random, holds the
// server's acknowledgements back for 2 s (the last one held then arrives,
// unless its socket is gone by then); the same figures must be 0.
//
// The cut runs go slower (--cut-speed, --hard-speed): a reconnect takes half
// a second or more, which must fit in the audio between two cuts for the
// cuts to come at their pace. The harder link streams --hard-minutes of
// audio near real time, so that a 2 s hold covers a few seconds of audio;
// its random draws come from --seed, printed, so that a run can be repeated.
//
//   tools/bench/recognition [--minutes 60] [--speed 200] [--cut-speed 40]
//                           [--hard-minutes 3] [--hard-speed 2] [--seed N]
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
const hardMinutes = option("hard-minutes", 3);
const hardSpeed = option("hard-speed", 2);
const seed = option("seed", 1 + Math.floor(Math.random() * 2 ** 31));
const chunksIn = (audioMinutes: number) => Math.round((audioMinutes * 60) / CHUNK_SECONDS);
const HOLD_ACKS_MS = 2_000;
/** The chance, at each acknowledgement that is let through, that a hold starts with it. */
const HOLD_CHANCE = 0.05;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// A small seeded generator (mulberry32): the same seed, the same holds.
function randomFrom(start: number): () => number {
  let state = start >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32;
  };
}

/**
 * A socket whose `audio_received` frames are, at random, held back for
 * `HOLD_ACKS_MS`: while a hold lasts no acknowledgement reaches the client,
 * and at its end the last one held does (they are cumulative), if the socket
 * is still open. Every other frame passes at once, as a server that answers
 * late would send them.
 */
function holdingAcks(ws: RecognitionSocket, random: () => number, holds: { count: number }): RecognitionSocket {
  let heldUntil = 0;
  let held: unknown = null;
  let closed = false;
  let onmessage: RecognitionSocket["onmessage"] = null;
  const deliver = (data: unknown) => onmessage?.({ data });
  const inner = ws as unknown as { onmessage: (event: { data: unknown }) => void; onclose: RecognitionSocket["onclose"] };
  inner.onmessage = (event) => {
    const now = performance.now();
    if (!String(event.data).includes('"audio_received"')) return deliver(event.data);
    if (now >= heldUntil && random() >= HOLD_CHANCE) {
      // A later acknowledgement covers the one still held.
      held = null;
      return deliver(event.data);
    }
    if (now >= heldUntil) {
      heldUntil = now + HOLD_ACKS_MS;
      holds.count += 1;
      setTimeout(() => {
        const last = held;
        held = null;
        if (!closed && last !== null) deliver(last);
      }, HOLD_ACKS_MS);
    }
    held = event.data;
  };
  return new Proxy(ws, {
    get(target, key) {
      const value = Reflect.get(target, key);
      return typeof value === "function" ? value.bind(target) : value;
    },
    set(target, key, value) {
      if (key === "onmessage") {
        onmessage = value;
        return true;
      }
      if (key === "onclose") {
        inner.onclose = (event) => {
          closed = true;
          held = null;
          value?.(event);
        };
        return true;
      }
      return Reflect.set(target, key, value);
    },
  });
}

interface LinkFaults {
  /** Seconds of audio between two cuts of the link. */
  dropEverySeconds: number | null;
  /** Draws the holds of acknowledgements; none without it. */
  holdAcks: (() => number) | null;
}

async function run(backend: RunningBackend, speed: number, chunkCount: number, faults: LinkFaults) {
  const { dropEverySeconds } = faults;
  const anonId = (await backend.control("POST", "/auth/sessions/anonymous", {})).anon_id as string;
  const wsBase = backend.url.replace(/^http/, "ws");
  let reconnects = 0;
  const holds = { count: 0 };
  const client = new VoiceRecognitionClient({
    environment: {
      socketUrl: () => `${wsBase}/ws/voice-recognition?device=desktop&device_instance=bench&anon_session_id=${anonId}`,
      credentials: () => ({ accessToken: null, anonId }),
      ensureAnonymousSession: async () => anonId,
      renewAnonymousSession: async () => false,
      createSocket: (url) => {
        const ws = new WebSocket(url) as unknown as RecognitionSocket;
        return faults.holdAcks ? holdingAcks(ws, faults.holdAcks, holds) : ws;
      },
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
    // Behind its pace on a loaded machine, the loop still lets the
    // acknowledgements in; otherwise the client's queue would fill up to its
    // cap with chunks the server has long acknowledged.
    else if (i % 16 === 15) await new Promise((resolve) => setImmediate(resolve));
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
    holds: holds.count,
    chunkCount,
    lost,
    duplicated: held.duplicates as number,
    dropped: client.getDroppedAudioChunks(),
    transcribed: text.length > 0,
    errors,
  };
}

function print(title: string, result: Awaited<ReturnType<typeof run>>, withLinkFigures: boolean) {
  console.log(`\n${title}`);
  console.log(
    `  audio streamed           ${(result.audioSeconds / 60).toFixed(1)} min (${result.chunkCount} chunks) in ${result.wallSeconds.toFixed(1)} s`,
  );
  console.log(`  client CPU               ${result.cpuMsPerAudioSecond.toFixed(3)} ms per second of audio`);
  console.log(`  client peak memory       RSS ${result.peakRssMiB.toFixed(1)} MiB, heap ${result.peakHeapMiB.toFixed(1)} MiB`);
  if (withLinkFigures) {
    console.log(`  link cuts survived       ${result.reconnects}`);
    if (result.holds > 0) console.log(`  acknowledgements held    ${result.holds} time(s) for ${HOLD_ACKS_MS / 1000} s`);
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
  const steady = await run(backend, steadySpeed, chunksIn(minutes), { dropEverySeconds: null, holdAcks: null });
  print(`Recognition client, steady link (${steadySpeed}× real time)`, steady, false);
  const cut = await run(backend, cutSpeed, chunksIn(minutes), { dropEverySeconds: 30, holdAcks: null });
  print(`Recognition client, link cut every 30 s of audio (${cutSpeed}× real time)`, cut, true);
  const hard = await run(backend, hardSpeed, chunksIn(hardMinutes), { dropEverySeconds: 5, holdAcks: randomFrom(seed) });
  print(
    `Recognition client, link cut every 5 s of audio, acknowledgements held ${HOLD_ACKS_MS / 1000} s at random (${hardSpeed}× real time, seed ${seed})`,
    hard,
    true,
  );
  failed = [steady, cut, hard].some((r) => r.lost !== 0 || r.duplicated !== 0 || r.dropped !== 0 || !r.transcribed);
} finally {
  await backend.stop();
}
process.exit(failed ? 1 : 0);
