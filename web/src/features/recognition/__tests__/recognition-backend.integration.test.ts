// @vitest-environment node
// The recognition client with the session layer's wiring against the real
// local backend: every loss and recovery is checked against what the backend
// holds, sequence number by sequence number.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { encodeWavPcm16 } from "../audio-codec";
import type { RecognitionCallbacks, VoiceRecognitionClient as Client } from "../recognition-client";
import { RECOGNITION_TEXTS as T } from "../texts";
import { nodeWebSocket, startBackend, type RunningBackend } from "./dev-backend";
import { loadSession } from "@/shared/session/__tests__/load-session";

let backend: RunningBackend;

beforeAll(async () => {
  backend = await startBackend();
  vi.stubEnv("VITE_API_BASE_URL", backend.url);
}, 30_000);

afterAll(async () => {
  vi.unstubAllEnvs();
  await backend?.stop();
});

beforeEach(async () => {
  await backend.control("POST", "/__dev/reset");
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

/** One 256 ms chunk whose samples carry its number, so a mix-up shows in the audio. */
const chunk = (n: number, samples = 4096) => encodeWavPcm16(new Float32Array(samples).fill((n % 100) / 100), 16000);

async function freshClient(callbacks: RecognitionCallbacks = {}, options = {}) {
  const session = await loadSession();
  const recognition = await import("../testing");
  let sockets = 0;
  const base = recognition.sessionRecognitionEnvironment();
  const client: Client = new recognition.VoiceRecognitionClient({
    ...options,
    environment: {
      ...base,
      createSocket: (url) => {
        sockets += 1;
        return nodeWebSocket(url);
      },
    },
  });
  await client.connect(callbacks);
  return { client, session, sockets: () => sockets };
}

const fault = (body: Record<string, unknown>) => backend.control("POST", "/__dev/recognition/faults", body);
interface HeldRecording {
  sequence_numbers: number[];
  duplicates: number;
  acknowledged: number;
  total_samples: number;
  stopped: boolean;
}
const held = (sessionId: string | null) => backend.control<HeldRecording>("GET", `/__dev/recordings/${sessionId}`);
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

async function until(condition: () => boolean | Promise<boolean>, what: string, limitMs = 20_000): Promise<void> {
  const deadline = Date.now() + limitMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`toujours pas : ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Loopback round trips are quick, but a loaded machine (the whole suite at once) is not.
describe("recognition client against the local backend", { timeout: 20_000 }, () => {
  it("connects anonymously through the session layer and transcribes a dictation", { timeout: 20_000 }, async () => {
    const partials: string[] = [];
    const { client, session } = await freshClient({ onPartial: (text) => partials.push(text) });
    expect(session.authStore.getState().anonId).toMatch(/^[0-9a-f-]{36}$/);
    await backend.control("POST", "/__dev/recognition/transcripts", { text: "Douleur thoracique depuis deux jours." });
    await client.startRecording("fr");
    for (const n of range(1, 4)) client.sendAudio(chunk(n));
    expect(await client.finishAndTranscribe("voice_dictation")).toBe("Douleur thoracique depuis deux jours.");
    expect(partials.at(-1)).toBe("Douleur thoracique depuis deux jours.");
    expect(client.getLastDictationRecordId()).toMatch(/^rec_/);
    expect((await held(client.getRecordingSessionId())).sequence_numbers).toEqual(range(1, 4));
    client.disconnect();
  });

  it("after a drop while recording, resumes and resends exactly the chunks above the acknowledged one", async () => {
    const statuses: string[] = [];
    const { client } = await freshClient({ onConnectionStatus: (status) => statuses.push(status) });
    await client.startRecording("fr");
    const sessionId = client.getRecordingSessionId();
    for (const n of range(1, 5)) client.sendAudio(chunk(n));
    await until(async () => (await held(sessionId)).acknowledged === 5, "5 trames reçues");

    // The link goes as chunk 6 arrives: 7 and 8 never reach the server.
    await fault({ action: "drop", afterChunks: 1 });
    for (const n of range(6, 8)) client.sendAudio(chunk(n));
    await until(() => statuses.includes("restored"), "lien rétabli");
    for (const n of range(9, 10)) client.sendAudio(chunk(n));
    await client.finishAndTranscribe("voice_dictation");

    const recording = await held(sessionId);
    expect(recording.sequence_numbers).toEqual(range(1, 10));
    expect(recording.duplicates).toBe(0);
    expect(recording.total_samples).toBe(10 * 4096);
    expect(statuses).toEqual(["reconnecting", "restored"]);
    client.disconnect();
  });

  it("after a drop while starting, sends start_recording again and streams from chunk 1", async () => {
    const { client, sockets } = await freshClient();
    await fault({ action: "drop", at: "start_recording" });
    const started = client.startRecording("fr");
    client.sendAudio(chunk(1)); // waits in the queue for the session
    client.sendAudio(chunk(2));
    await started;
    expect(sockets()).toBe(2);
    client.sendAudio(chunk(3));
    await client.finishAndTranscribe("voice_dictation");
    expect((await held(client.getRecordingSessionId())).sequence_numbers).toEqual([1, 2, 3]);
    client.disconnect();
  });

  it("gives up at once when the server answers a resume with SESSION_NOT_FOUND", async () => {
    const errors: Error[] = [];
    const { client, sockets } = await freshClient({ onError: (error) => errors.push(error) });
    await client.startRecording("fr");
    client.sendAudio(chunk(1));
    await until(async () => (await held(client.getRecordingSessionId())).acknowledged === 1, "trame reçue");
    await fault({ action: "resume-error", code: "SESSION_NOT_FOUND" });
    await fault({ action: "drop" });
    await until(() => errors.length > 0, "échec de reprise");
    expect(errors).toHaveLength(1);
    // The module registry is fresh per client: compare by name, not by class.
    expect(errors[0]!.name).toBe("ResumeRejectedError");
    expect(errors[0]!.message).toBe(T.resumeRejected);
    expect(client.currentPhase()).toBe("idle");
    expect(sockets()).toBe(2);
    client.disconnect();
  });

  it("takes a link whose acknowledgements stop for 8 s for dead, and loses nothing", { timeout: 30_000 }, async () => {
    const statuses: string[] = [];
    const { client, sockets } = await freshClient({ onConnectionStatus: (status) => statuses.push(status) });
    await client.startRecording("fr");
    await fault({ action: "withhold-acks" });
    client.sendAudio(chunk(1));
    client.sendAudio(chunk(2));
    await until(() => statuses.includes("reconnecting"), "chien de garde", 15_000);
    await backend.control("DELETE", "/__dev/recognition/faults");
    await until(() => statuses.includes("restored"), "lien rétabli");
    expect(sockets()).toBe(2);
    await client.finishAndTranscribe("voice_dictation");
    expect((await held(client.getRecordingSessionId())).sequence_numbers).toEqual([1, 2]);
    client.disconnect();
  });

  it("drains through a drop at stop, and goes on when recording_stopped never comes", { timeout: 30_000 }, async () => {
    const { client } = await freshClient();
    await client.startRecording("fr");
    for (const n of range(1, 3)) client.sendAudio(chunk(n));
    await fault({ action: "drop", afterChunks: 1 });
    await fault({ action: "omit-stopped" });
    client.sendAudio(chunk(4));
    const text = await client.finishAndTranscribe("voice_dictation");
    expect(text).toBe("Dictée reçue par le serveur local : 1,0 secondes d’audio.");
    const recording = await held(client.getRecordingSessionId());
    expect(recording.sequence_numbers).toEqual(range(1, 4));
    expect(recording.stopped).toBe(true);
    client.disconnect();
  });

  it("caps the queue by bytes: the audio kept is transcribed, the rest is counted as dropped", async () => {
    const limits: Error[] = [];
    const { client } = await freshClient({ onRecordingLimit: (error) => limits.push(error) }, { maxUnackedAudioBytes: 3 * 8236 });
    await client.startRecording("fr");
    await fault({ action: "withhold-acks", count: 2 });
    for (const n of range(1, 6)) client.sendAudio(chunk(n));
    expect(client.getDroppedAudioChunks()).toBe(3);
    expect(limits).toHaveLength(1);
    await client.finishAndTranscribe("voice_dictation");
    expect((await held(client.getRecordingSessionId())).sequence_numbers).toEqual([1, 2, 3]);
    client.disconnect();
  });

  it("re-runs a stopped recording's transcription over a fresh socket", async () => {
    const { client } = await freshClient();
    await client.startRecording("fr");
    client.sendAudio(chunk(1));
    const first = await client.finishAndTranscribe("voice_dictation");
    const sessionId =
      client.getRecordingSessionId() ?? (await backend.control<Array<{ session_id: string }>>("GET", "/__dev/recordings"))[0].session_id;
    client.disconnect();

    const recognition = await import("../testing");
    const fresh = new recognition.VoiceRecognitionClient({
      environment: { ...recognition.sessionRecognitionEnvironment(), createSocket: nodeWebSocket },
    });
    await fresh.connect();
    expect(await fresh.retryTranscription("voice_dictation", sessionId)).toBe(first);
    fresh.disconnect();
  });
});
