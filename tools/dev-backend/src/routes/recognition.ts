// The recognition WebSocket `/ws/voice-recognition` and its test controls:
// faults on the link, transcripts for the next recordings, and what was
// received, by session.
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer } from "ws";
import type { BackendContext } from "../context.ts";
import { HttpError, bodyFields, json, optionalText, type Route } from "../http.ts";
import { RecognitionConnection, type Caller } from "../recognition/connection.ts";
import { recognitionOf } from "../recognition/service.ts";
import { SAMPLE_RATE } from "../recognition/wav.ts";
import type { UpgradeRoute } from "../server.ts";

export const RECOGNITION_PATH = "/ws/voice-recognition";
const DEVICE_KINDS = new Set(["desktop", "web", "mobile"]);

/** Who opens the socket: a valid access token, else a known anonymous session. */
function callerOf(request: IncomingMessage, context: BackendContext): Caller | null {
  const query = new URL(request.url ?? "/", "http://localhost").searchParams;
  const token = query.get("token");
  const anonId = query.get("anon_session_id");
  let owner: string | null = null;
  if (token) {
    const claims = context.signer.verify(token, Math.floor(context.now() / 1000));
    const session = claims ? context.store.session(claims.sid) : undefined;
    if (claims && session && session.userId === claims.uid && context.store.userById(claims.uid)) {
      owner = `user:${claims.uid}`;
    }
  } else if (anonId && context.store.isAnonymousSession(anonId)) {
    owner = `anon:${anonId}`;
  }
  if (owner === null) return null;
  const device = query.get("device") ?? "";
  const room = query.get("session");
  return {
    owner,
    device: DEVICE_KINDS.has(device) ? device : "web",
    deviceInstance: query.get("device_instance") ?? "",
    room: room && room.trim() !== "" ? room : null,
  };
}

const sockets = new WebSocketServer({ noServer: true, maxPayload: 4 * 1024 * 1024 });

export const recognitionUpgrade: UpgradeRoute = {
  path: RECOGNITION_PATH,
  handle(request: IncomingMessage, socket: Duplex, head: Buffer, context: BackendContext) {
    const caller = callerOf(request, context);
    if (!caller) {
      socket.end("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    const service = recognitionOf(context);
    const accept = () => {
      // A client that gave up while the handshake was held has closed its socket.
      if (socket.destroyed) return;
      sockets.handleUpgrade(request, socket, head, (ws) => {
        new RecognitionConnection(ws, caller, service, service.rooms);
      });
    };
    const delayMs = service.takeHandshakeDelay();
    if (delayMs > 0) setTimeout(accept, delayMs);
    else accept();
  },
};

function positiveInteger(value: unknown, name: string): number {
  if (typeof value !== "number" || !Number.isInteger(value) || value < 1) {
    throw new HttpError(400, `Champ ${name} invalide (entier ≥ 1)`);
  }
  return value;
}

export const recognitionRoutes: Route[] = [
  {
    // {action: "drop", afterChunks?, repeat?, at?}: cut the recording links
    // now, the link that carries the N-th next chunk (and every N-th after it
    // with repeat), or with at "start_recording" the link of the next start; {action: "withhold-acks", count?}; {action: "resume-error",
    // code}; {action: "delay-started", delayMs, count?}; {action: "delay-stopped", delayMs, count?}; {action: "omit-stopped", count?};
    // {action: "delay-handshake", delayMs, count?}: the next connections' opening handshakes are held;
    // {action: "fail-transcription", count?}: the next transcriptions fail and
    // keep their recording; {action: "delay-transcription", delayMs, count?};
    // {action: "error-frame", afterAudioMs, code?, message?}: an error frame on
    // the link of the next recording, once it holds afterAudioMs of audio.
    method: "POST",
    pattern: "/__dev/recognition/faults",
    handler: (request, context) => {
      const service = recognitionOf(context);
      const fields = bodyFields(request.body);
      const faults = service.faults;
      switch (fields.action) {
        case "drop": {
          if (fields.at === "start_recording") {
            faults.dropOnStart = true;
            return json(201, {});
          }
          if (fields.afterChunks === undefined) return json(200, { cut: service.cutRecordingLinks() });
          const after = positiveInteger(fields.afterChunks, "afterChunks");
          faults.dropAfterChunks = after;
          faults.dropEvery = fields.repeat === true ? after : null;
          return json(201, {});
        }
        case "withhold-acks":
          faults.withholdAcks = fields.count === undefined ? Infinity : positiveInteger(fields.count, "count");
          return json(201, {});
        case "resume-error": {
          const code = optionalText(fields, "code");
          if (!code) throw new HttpError(400, "Champ code invalide");
          faults.resumeErrorCode = code;
          return json(201, {});
        }
        case "delay-started":
          faults.startedDelay = {
            delayMs: positiveInteger(fields.delayMs, "delayMs"),
            remaining: fields.count === undefined ? 1 : positiveInteger(fields.count, "count"),
          };
          return json(201, {});
        case "delay-handshake":
          faults.handshakeDelay = {
            delayMs: positiveInteger(fields.delayMs, "delayMs"),
            remaining: fields.count === undefined ? 1 : positiveInteger(fields.count, "count"),
          };
          return json(201, {});
        case "delay-stopped":
          faults.stoppedReply = {
            mode: "delay",
            delayMs: positiveInteger(fields.delayMs, "delayMs"),
            remaining: fields.count === undefined ? 1 : positiveInteger(fields.count, "count"),
          };
          return json(201, {});
        case "fail-transcription":
          faults.failTranscriptions = fields.count === undefined ? 1 : positiveInteger(fields.count, "count");
          return json(201, {});
        case "delay-transcription":
          faults.transcriptionDelay = {
            delayMs: positiveInteger(fields.delayMs, "delayMs"),
            remaining: fields.count === undefined ? 1 : positiveInteger(fields.count, "count"),
          };
          return json(201, {});
        case "error-frame":
          faults.errorFrame = {
            afterAudioMs: positiveInteger(fields.afterAudioMs, "afterAudioMs"),
            code: optionalText(fields, "code") ?? "ASR_FAILED",
            message: optionalText(fields, "message") ?? "Erreur du service de reconnaissance (erreur injectée)",
          };
          return json(201, {});
        case "omit-stopped":
          faults.stoppedReply = {
            mode: "omit",
            remaining: fields.count === undefined ? 1 : positiveInteger(fields.count, "count"),
          };
          return json(201, {});
        default:
          throw new HttpError(
            400,
            "Champ action invalide (drop, withhold-acks, resume-error, delay-started, delay-handshake, delay-stopped, omit-stopped, fail-transcription, delay-transcription, error-frame)",
          );
      }
    },
  },
  {
    method: "DELETE",
    pattern: "/__dev/recognition/faults",
    handler: (_request, context) => {
      recognitionOf(context).clearFaults();
      return json(204);
    },
  },
  {
    method: "POST",
    pattern: "/__dev/recognition/transcripts",
    handler: (request, context) => {
      const text = optionalText(bodyFields(request.body), "text");
      if (text === undefined) throw new HttpError(400, "Champ text invalide");
      recognitionOf(context).queueTranscript(text);
      return json(201, {});
    },
  },
  {
    method: "GET",
    pattern: "/__dev/recordings",
    handler: (_request, context) => {
      const service = recognitionOf(context);
      return json(
        200,
        [...service.recordings.values()].map((recording) => ({
          session_id: recording.id,
          created_at: new Date(recording.createdAt).toISOString(),
          chunks: recording.chunks.size,
          stopped: recording.stopped,
          duration_ms: Math.round((service.totalSamples(recording) / SAMPLE_RATE) * 1000),
          transcription_starts: recording.transcriptionStarts,
        })),
      );
    },
  },
  {
    // The recording as it is held, in sequence order: one 16 kHz WAV file.
    method: "GET",
    pattern: "/__dev/recordings/:id/audio",
    handler: (request, context) => {
      const service = recognitionOf(context);
      const recording = service.recordings.get(request.params.id!);
      if (!recording) throw new HttpError(404, "Enregistrement introuvable");
      return { status: 200, headers: { "Content-Type": "audio/wav" }, bytes: service.assembledAudio(recording) };
    },
  },
  {
    method: "GET",
    pattern: "/__dev/recordings/:id",
    handler: (request, context) => {
      const service = recognitionOf(context);
      const recording = service.recordings.get(request.params.id!);
      if (!recording) throw new HttpError(404, "Enregistrement introuvable");
      const samples = service.totalSamples(recording);
      return json(200, {
        session_id: recording.id,
        sequence_numbers: recording.received,
        duplicates: recording.duplicates,
        acknowledged: recording.contiguous,
        total_samples: samples,
        duration_ms: Math.round((samples / SAMPLE_RATE) * 1000),
        stopped: recording.stopped,
        transcript: recording.transcript,
        dictation_record_id: recording.recordId,
        transcription_starts: recording.transcriptionStarts,
        max_chunk_gap_ms: recording.maxChunkGapMs,
        timeline: {
          last_chunk_sent_at: recording.timeline.lastChunkSentAt,
          last_chunk_acked_at: recording.timeline.lastChunkAckedAt,
          stop_received_at: recording.timeline.stopReceivedAt,
          transcript_sent_at: recording.timeline.transcriptSentAt,
        },
      });
    },
  },
];
