// The client's limits and recovery rules against a scripted server, on fake
// timers: what must happen at 8 s, 40 s, 90 s or 10 min is checked without
// waiting for it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VoiceRecognitionClient, type RecognitionCallbacks } from "../recognition-client";
import { RECOGNITION_TEXTS as T, ResumeRejectedError } from "../texts";
import { ScriptedServer, chunkOf } from "./scripted-server";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function recordingClient(server: ScriptedServer, callbacks: RecognitionCallbacks = {}, options = {}) {
  const client = new VoiceRecognitionClient({ environment: server.environment(), ...options });
  const connected = client.connect(callbacks);
  await vi.advanceTimersByTimeAsync(0);
  await connected;
  const started = client.startRecording("fr");
  await vi.advanceTimersByTimeAsync(0);
  await started;
  return client;
}

const sentSequences = (socket: { sent: Array<Record<string, unknown>> }) =>
  socket.sent.filter((frame) => frame.type === "send_audio").map((frame) => frame.sequence_number);

describe("connecting", () => {
  it("tries four times, renews an anonymous session once, then reports the service unreachable", async () => {
    const server = new ScriptedServer();
    server.accepting = false;
    const renew = vi.fn(async () => true);
    const onError = vi.fn();
    const client = new VoiceRecognitionClient({
      environment: { ...server.environment(), credentials: () => ({ accessToken: null, anonId: "anon-1" }), renewAnonymousSession: renew },
    });
    const outcome = client.connect({ onError }).catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(2 * (300 + 800 + 1500));
    expect(await outcome).toBe(T.unreachable);
    expect(server.sockets).toHaveLength(8);
    expect(renew).toHaveBeenCalledTimes(1);
    expect(onError).toHaveBeenCalledWith(expect.objectContaining({ message: T.unreachable }));
  });

  it("refuses to connect without any credentials", async () => {
    const server = new ScriptedServer();
    const client = new VoiceRecognitionClient({
      environment: { ...server.environment(), credentials: () => ({ accessToken: null, anonId: null }) },
    });
    await expect(client.connect()).rejects.toThrow(T.authMissing);
    expect(server.sockets).toHaveLength(0);
  });
});

describe("recording start", () => {
  async function connectedClient(server: ScriptedServer, callbacks: RecognitionCallbacks = {}) {
    const client = new VoiceRecognitionClient({ environment: server.environment() });
    const connected = client.connect(callbacks);
    await vi.advanceTimersByTimeAsync(0);
    await connected;
    return client;
  }

  it("a server that stays connected but never answers fails the start after 8 s; the next start opens a fresh link", async () => {
    const server = new ScriptedServer();
    const onError = vi.fn();
    const client = await connectedClient(server, { onError });
    const silent = server.current;
    let outcome = "pending";
    client.startRecording("fr").then(
      () => (outcome = "started"),
      (error: Error) => (outcome = error.message),
    );
    client.sendAudio(chunkOf(100));

    await vi.advanceTimersByTimeAsync(7_999);
    expect(outcome).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toBe(T.openTimeout);
    expect(client.currentPhase()).toBe("idle");
    expect(silent.readyState).toBe(3);
    expect(onError).not.toHaveBeenCalled(); // the caller of the start reports it

    server.onFrame = ScriptedServer.healthy().onFrame;
    await client.connect({ onError });
    await vi.advanceTimersByTimeAsync(0);
    const again = client.startRecording("fr");
    await vi.advanceTimersByTimeAsync(0);
    await again;
    expect(server.current).not.toBe(silent);
    expect(client.currentPhase()).toBe("recording");
  });

  it("an error frame that answers the start fails the start at once, reported by its caller only", async () => {
    const server = new ScriptedServer();
    const onError = vi.fn();
    const client = await connectedClient(server, { onError });
    let outcome = "pending";
    client.startRecording("fr").then(
      () => (outcome = "started"),
      (error: Error) => (outcome = error.message),
    );
    await vi.advanceTimersByTimeAsync(0);
    server.current.reply({ type: "error", data: { code: "ASR_UNAVAILABLE", message: "Service de reconnaissance indisponible" } });
    await vi.advanceTimersByTimeAsync(0);
    expect(outcome).toBe("Service de reconnaissance indisponible");
    expect(onError).not.toHaveBeenCalled();
    expect(client.currentPhase()).toBe("idle");
  });

  it("a link lost during the start is left to the reconnect, which may take longer than 8 s", async () => {
    const server = new ScriptedServer();
    const client = await connectedClient(server);
    const started = client.startRecording("fr");
    server.accepting = false;
    server.current.drop();
    await vi.advanceTimersByTimeAsync(9_000);
    server.accepting = true;
    server.onFrame = ScriptedServer.healthy().onFrame;
    await vi.advanceTimersByTimeAsync(4_000);

    await expect(started).resolves.toBeUndefined();
    expect(client.currentPhase()).toBe("recording");
  });
});

describe("reconnect budget", () => {
  it("gives up before the waits pass 40 s and aborts the dictation with the 40 s text", async () => {
    const server = ScriptedServer.healthy();
    const onError = vi.fn();
    const client = await recordingClient(server, { onError });
    const before = server.sockets.length;
    server.accepting = false;
    const droppedAt = Date.now();
    server.current.drop();

    await vi.advanceTimersByTimeAsync(39_000);
    expect(onError).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(onError).toHaveBeenCalledWith(expect.objectContaining({ message: T.reconnectBudget }));
    // 500 + 1000 + 2000 + 9 × 4000 = 39.5 s of waits: twelve attempts, no thirteenth.
    expect(server.sockets.length - before).toBe(12);
    expect(Date.now() - droppedAt).toBeLessThanOrEqual(40_000);
    expect(client.currentPhase()).toBe("idle");
  });
});

async function transcribing(server: ScriptedServer) {
  const client = await recordingClient(server);
  client.sendAudio(chunkOf(100));
  const result = client.finishAndTranscribe("voice_dictation").catch((error: Error) => error.message);
  await vi.advanceTimersByTimeAsync(0);
  expect(server.framesOfType("start_transcription")).toHaveLength(1);
  return { client, result };
}

describe("transcription limits", () => {
  it("fails after 90 s without news from the server", async () => {
    const { client, result } = await transcribing(ScriptedServer.healthy());
    await vi.advanceTimersByTimeAsync(89_999);
    expect(client.currentPhase()).toBe("transcribing");
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toBe(T.transcriptionSilent);
    expect(client.currentPhase()).toBe("idle");
  });

  it("is kept alive by progress frames, but not past 10 minutes", async () => {
    const server = ScriptedServer.healthy();
    const partials: string[] = [];
    const client = await recordingClient(server, { onPartial: (text) => partials.push(text) });
    client.sendAudio(chunkOf(100));
    const result = client.finishAndTranscribe("voice_dictation").catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(0);
    for (let elapsed = 0; elapsed < 540_000; elapsed += 60_000) {
      await vi.advanceTimersByTimeAsync(60_000);
      server.current.reply({ type: "transcription_progress", data: { partial_text: `partiel ${elapsed}` } });
    }
    expect(client.currentPhase()).toBe("transcribing");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(await result).toBe(T.transcriptionTooLong);
    expect(partials).toHaveLength(9);
  });

  it("reads every ending frame, and tells a cut text from a whole one", async () => {
    const cases: Array<[Record<string, unknown>, string, string | null, boolean]> = [
      [
        { type: "transcription_completed", data: { processed_text: "Texte final", full_text: "brut", dictation_record_id: "r1" } },
        "Texte final",
        "r1",
        false,
      ],
      [{ type: "transcription_completed", data: { full_text: "brut" } }, "brut", null, false],
      [{ type: "transcription_completed", data: {} }, "", null, false],
      [{ type: "transcription_aborted", data: {} }, "", null, true],
      [{ type: "transcription_aborted", data: { partial_text: "début" } }, "début", null, true],
      [{ type: "transcription_failed", data: { partial_text: "moitié", dictation_record_id: "r2" } }, "moitié", "r2", true],
      [{ type: "transcription_failed", data: { error_message: "Modèle indisponible" } }, "Modèle indisponible", null, false],
      [{ type: "transcription_failed", data: {} }, T.transcriptionFailed, null, false],
    ];
    for (const [frame, expected, recordId, incomplete] of cases) {
      const server = ScriptedServer.healthy();
      const { client, result } = await transcribing(server);
      server.current.reply(frame);
      expect(await result, JSON.stringify(frame)).toBe(expected);
      expect(client.lastTranscriptionIncomplete(), JSON.stringify(frame)).toBe(incomplete);
      expect(client.getLastDictationRecordId()).toBe(recordId);
      expect(client.currentPhase()).toBe("idle");
    }
  });

  it("fails with the kept-recording text when the link drops during the transcription", async () => {
    const server = ScriptedServer.healthy();
    const { client, result } = await transcribing(server);
    server.current.drop();
    expect(await result).toBe(T.transcriptionCut);
    expect(client.currentPhase()).toBe("idle");
  });
});

describe("one finish per recording", () => {
  it("refuses a finish without a new start, and sends nothing for the last recording again", async () => {
    const server = ScriptedServer.healthy();
    const { client, result } = await transcribing(server);
    server.current.reply({ type: "transcription_completed", data: { processed_text: "Texte", dictation_record_id: "r1" } });
    expect(await result).toBe("Texte");

    for (const finishAgain of [
      () => client.finishAndTranscribe("voice_dictation"),
      async () => {
        await client.discardRecording();
        return client.finishAndTranscribe("voice_dictation");
      },
    ]) {
      const sentBefore = server.frames.length;
      await expect(finishAgain()).rejects.toThrow(T.noSession);
      await vi.advanceTimersByTimeAsync(0);
      expect(server.frames.slice(sentBefore).map((frame) => frame.type)).not.toContain("start_transcription");
    }
    expect(server.framesOfType("stop_recording")).toHaveLength(1);

    const restarted = client.startRecording("fr");
    await vi.advanceTimersByTimeAsync(0);
    await restarted;
    client.sendAudio(chunkOf(100));
    const second = client.finishAndTranscribe("voice_dictation");
    await vi.advanceTimersByTimeAsync(0);
    expect(server.framesOfType("start_transcription").map((frame) => frame.recording_session_id)).toEqual(["s1", "s2"]);
    server.current.reply({ type: "transcription_completed", data: { processed_text: "Suite" } });
    await expect(second).resolves.toBe("Suite");
  });
});

describe("finishing after an error", () => {
  const transcriptionsOf = (server: ScriptedServer) =>
    server.framesOfType("start_transcription").map((frame) => frame.recording_session_id);

  it("transcribes what the server holds after an error frame, over the same link", async () => {
    const server = ScriptedServer.healthy();
    const onError = vi.fn();
    const client = await recordingClient(server, { onError });
    client.sendAudio(chunkOf(100));
    server.current.reply({ type: "error", data: { code: "ASR_FAILED", message: "Erreur moteur" } });
    expect(onError).toHaveBeenCalledTimes(1);
    const result = client.finishAfterError("voice_dictation");
    await vi.advanceTimersByTimeAsync(0);
    expect(transcriptionsOf(server)).toEqual(["s1"]);
    expect(server.sockets).toHaveLength(1);
    server.current.reply({ type: "transcription_completed", data: { processed_text: "Début", dictation_record_id: "r1" } });
    await expect(result).resolves.toBe("Début");
    expect(client.getLastDictationRecordId()).toBe("r1");
  });

  it("reconnects after the reconnect budget and transcribes the acknowledged part; with nothing sent it asks nothing", async () => {
    for (const sent of [1, 0]) {
      const server = ScriptedServer.healthy();
      const client = await recordingClient(server, { onError: () => undefined });
      for (let i = 0; i < sent; i++) client.sendAudio(chunkOf(100));
      await vi.advanceTimersByTimeAsync(0);
      server.accepting = false;
      server.current.drop();
      await vi.advanceTimersByTimeAsync(40_000);
      expect(client.currentPhase()).toBe("idle");
      server.accepting = true;
      const result = client.finishAfterError("voice_dictation").catch((error: Error) => error.message);
      await vi.advanceTimersByTimeAsync(0);
      if (sent === 0) {
        expect(await result).toBe(T.noSound);
        expect(transcriptionsOf(server)).toEqual([]);
        continue;
      }
      expect(transcriptionsOf(server)).toEqual(["s1"]);
      server.current.reply({ type: "transcription_completed", data: { processed_text: "Partie transmise" } });
      expect(await result).toBe("Partie transmise");
    }
  });
});

describe("resume and acknowledgements", () => {
  it("clamps an acknowledgement above the highest chunk sent, so unsent chunks still go out", async () => {
    const server = new ScriptedServer();
    server.onFrame = (frame, socket) => {
      if (frame.type === "start_recording") socket.replyLater({ type: "recording_started", data: { session_id: "s1" } });
      if (frame.type === "resume_recording") socket.replyLater({ type: "recording_resumed", data: { last_sequence_number: 99 } });
    };
    const client = await recordingClient(server);
    for (let i = 0; i < 3; i++) client.sendAudio(chunkOf(10));
    server.current.drop();
    client.sendAudio(chunkOf(10)); // queued while the link is down
    client.sendAudio(chunkOf(10));
    await vi.advanceTimersByTimeAsync(500);
    expect(sentSequences(server.current)).toEqual([4, 5]);
  });

  it("takes a resume answered with a new session for a refused resume", async () => {
    const server = new ScriptedServer();
    let sessions = 0;
    server.onFrame = (frame, socket) => {
      if (frame.type === "start_recording" || frame.type === "resume_recording") {
        socket.replyLater({ type: "recording_started", data: { session_id: `s${++sessions}` } });
      }
    };
    const onError = vi.fn();
    const onConnectionStatus = vi.fn();
    const client = await recordingClient(server, { onError, onConnectionStatus });
    client.sendAudio(chunkOf(10));
    server.current.drop();
    await vi.advanceTimersByTimeAsync(500);
    expect(onError).toHaveBeenCalledWith(expect.any(ResumeRejectedError));
    expect(onConnectionStatus.mock.calls).toEqual([["reconnecting"]]);
    expect(client.getRecordingSessionId()).toBe("s1");
    expect(client.currentPhase()).toBe("idle");
    expect(server.sockets).toHaveLength(2);
  });

  it("sends the stop again when the link drops before its answer", async () => {
    const server = ScriptedServer.healthy();
    const client = await recordingClient(server);
    client.sendAudio(chunkOf(10));
    const healthy = server.onFrame!;
    let stops = 0;
    server.onFrame = (frame, socket) => {
      if (frame.type === "stop_recording" && ++stops === 1) {
        socket.drop();
        return;
      }
      healthy(frame, socket);
    };
    const result = client.finishAndTranscribe("voice_dictation");
    await vi.advanceTimersByTimeAsync(500);
    expect(server.framesOfType("stop_recording")).toHaveLength(2);
    expect(server.current.sent.map((frame) => frame.type)).toEqual(["stop_recording", "start_transcription"]);
    server.current.reply({ type: "transcription_completed", data: { processed_text: "ok" } });
    await expect(result).resolves.toBe("ok");
  });

  it("passes a server error outside a resume to onError, fatal code included", async () => {
    const server = ScriptedServer.healthy();
    const onError = vi.fn();
    await recordingClient(server, { onError });
    server.current.reply({ type: "error", data: { code: "SESSION_NOT_FOUND", message: "Session inconnue" } });
    server.current.reply({ type: "error", code: "X" });
    server.current.reply({ type: "audio_received", data: { sequence_number: "n/a" } });
    expect(onError.mock.calls.map(([error]) => error.message)).toEqual(["Session inconnue", T.serverError]);
  });
});

describe("disconnect", () => {
  it("settles every wait it abandons", async () => {
    const server = new ScriptedServer();
    const client = new VoiceRecognitionClient({ environment: server.environment() });
    const connected = client.connect();
    await vi.advanceTimersByTimeAsync(0);
    await connected;
    const start = client.startRecording("fr").catch((error: Error) => error.message);
    client.disconnect();
    expect(await start).toBe(T.disconnected);
    expect(client.currentPhase()).toBe("idle");
    expect(server.current.readyState).toBe(3);
  });

  it("settles a finish waiting on a reconnect", async () => {
    const server = ScriptedServer.healthy();
    const client = await recordingClient(server);
    client.sendAudio(chunkOf(10));
    server.accepting = false;
    server.current.drop();
    const finish = client.finishAndTranscribe("voice_dictation").catch((error: Error) => error.name);
    await vi.advanceTimersByTimeAsync(100);
    client.disconnect();
    expect(await finish).toBe("ReconnectCancelledError");
  });
});

describe("byte cap", () => {
  it("refuses the chunk that would pass the cap, reports once, and lifts the cap at the next recording", async () => {
    const server = new ScriptedServer();
    server.onFrame = (frame, socket) => {
      if (frame.type === "start_recording") socket.replyLater({ type: "recording_started", data: { session_id: "s1" } });
    };
    const onRecordingLimit = vi.fn();
    const onWarning = vi.fn();
    const client = await recordingClient(server, { onRecordingLimit, onWarning }, { maxUnackedAudioBytes: 250 });
    for (let i = 0; i < 5; i++) client.sendAudio(chunkOf(100));
    expect(sentSequences(server.current)).toEqual([1, 2]);
    expect(client.getDroppedAudioChunks()).toBe(3);
    expect(onRecordingLimit).toHaveBeenCalledTimes(1);
    expect(onRecordingLimit.mock.calls[0]![0].message).toBe(T.recordingLimit);
    expect(onWarning).not.toHaveBeenCalled();

    const restarted = client.startRecording("fr");
    await vi.advanceTimersByTimeAsync(0);
    await restarted;
    client.sendAudio(chunkOf(100));
    expect(client.getDroppedAudioChunks()).toBe(0);
  });
});
