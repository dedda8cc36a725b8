// The history of transcriptions: one record per transcription made over the
// recognition WebSocket, listed, read, corrected, linked to a document,
// re-transcribed from the kept audio, and deleted. Every caller sees only
// its own records.
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import type { BackendContext } from "../context.ts";
import { HttpError, bodyFields, json, optionalText, type JsonValue, type Route, type RouteRequest } from "../http.ts";
import { requireCaller } from "../identity.ts";
import { recognitionOf, type RecordMode, type TranscriptionRecord } from "../recognition/service.ts";
import { SAMPLE_RATE } from "../recognition/wav.ts";
import { namedUser } from "./dev-control.ts";
import { onDocumentDeleted } from "./documents.ts";

export const AUDIO_RETENTION_MS = 24 * 3600 * 1000;
const HISTORY = "/api/v1/voice-recognition/history";
const RECORD_MODES = new Set<RecordMode>(["voice_dictation", "ambient_transcription", "assistant"]);
const MAX_ID_LENGTH = 200;
const MAX_PAGE = 100;
const NOT_FOUND = new HttpError(404, "Enregistrement introuvable", "NOT_FOUND");

/** The document each record went into, by record id; kept beside the recognition's records. */
const links = new WeakMap<object, Map<string, string>>();

function linksOf(context: BackendContext): Map<string, string> {
  let known = links.get(context.store);
  if (!known) {
    const made = new Map<string, string>();
    context.store.onReset(() => made.clear());
    onDocumentDeleted(context, (owner, documentId) => {
      for (const [recordId, linked] of made) {
        if (linked === documentId && recognitionOf(context).records.get(recordId)?.owner === owner) made.delete(recordId);
      }
    });
    links.set(context.store, made);
    known = made;
  }
  return known;
}

function ownerOf(request: RouteRequest, context: BackendContext): string {
  const caller = requireCaller(request, context);
  return caller.kind === "user" ? `user:${caller.user.id}` : `anon:${caller.anonId}`;
}

function ownRecord(request: RouteRequest, context: BackendContext): TranscriptionRecord {
  const record = recognitionOf(context).records.get(request.params.id!);
  if (!record || record.owner !== ownerOf(request, context)) throw NOT_FOUND;
  return record;
}

const audioExpiryOf = (record: TranscriptionRecord) => record.audioExpiresAt ?? record.createdAt + AUDIO_RETENTION_MS;

// An <audio> element fetches its source without the bearer token, so the
// audio link carries its own proof: an HMAC of the record id and an expiry,
// under a key made at start-up and never sent anywhere.
export const AUDIO_LINK_TTL_MS = 3600 * 1000;
const audioKeys = new WeakMap<object, Buffer>();

function audioKeyOf(context: BackendContext): Buffer {
  let key = audioKeys.get(context.store);
  if (!key) {
    key = randomBytes(32);
    audioKeys.set(context.store, key);
  }
  return key;
}

const audioSignature = (context: BackendContext, recordId: string, expires: number) =>
  createHmac("sha256", audioKeyOf(context)).update(`${recordId}\n${expires}`).digest("base64url");

function signedAudioPath(record: TranscriptionRecord, context: BackendContext): string {
  const expires = Math.min(context.now() + AUDIO_LINK_TTL_MS, audioExpiryOf(record));
  const query = new URLSearchParams({ expires: String(expires), signature: audioSignature(context, record.id, expires) });
  return `${HISTORY}/${encodeURIComponent(record.id)}/audio?${query}`;
}

function checkAudioSignature(request: RouteRequest, context: BackendContext): void {
  const expires = Number(request.query.get("expires"));
  const given = Buffer.from(request.query.get("signature") ?? "", "utf8");
  const expected = Buffer.from(Number.isSafeInteger(expires) ? audioSignature(context, request.params.id!, expires) : "", "utf8");
  const valid = expected.length > 0 && given.length === expected.length && timingSafeEqual(given, expected);
  if (!valid) throw new HttpError(403, "Lien audio invalide", "FORBIDDEN");
  if (context.now() >= expires) throw new HttpError(403, "Lien audio expiré", "FORBIDDEN");
}

/** The part of the file a Range header asks for; null when it asks for none of it. */
function byteRange(header: string | undefined, size: number): { start: number; end: number } | "whole" | null {
  const match = /^bytes=(\d*)-(\d*)$/.exec((header ?? "").trim());
  if (!match || (match[1] === "" && match[2] === "")) return "whole";
  if (match[1] === "") {
    const suffix = Number(match[2]);
    return suffix === 0 ? null : { start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(match[1]);
  const end = match[2] === "" ? size - 1 : Math.min(Number(match[2]), size - 1);
  return start >= size || end < start ? null : { start, end };
}

function toJson(record: TranscriptionRecord, context: BackendContext): JsonValue {
  const hasAudio = recognitionOf(context).recordings.has(record.recordingSessionId);
  return {
    id: record.id,
    mode: record.mode,
    raw_transcript: record.rawTranscript,
    final_text: record.finalText,
    language: "fr",
    source_device: record.sourceDevice,
    created_at: new Date(record.createdAt).toISOString(),
    audio_url: hasAudio ? signedAudioPath(record, context) : null,
    audio_expires_at: hasAudio ? new Date(audioExpiryOf(record)).toISOString() : null,
    status: record.status,
    incomplete: record.incomplete === true,
    recording_session_id: record.recordingSessionId,
    duration_ms: record.durationMs,
    document_id: linksOf(context).get(record.id) ?? null,
  };
}

function modeOf(fields: Record<string, unknown>): RecordMode | undefined {
  const mode = optionalText(fields, "mode");
  if (mode === undefined) return undefined;
  if (!RECORD_MODES.has(mode as RecordMode)) throw new HttpError(400, "Champ mode invalide");
  return mode as RecordMode;
}

function pageNumber(value: string | null, fallback: number, max: number): number {
  if (value === null) return fallback;
  const number = Number(value);
  if (!Number.isInteger(number) || number < 0) throw new HttpError(400, "Pagination invalide");
  return Math.min(number, max);
}

const timeOf = (value: string | null) => {
  if (value === null || value === "") return null;
  const time = Date.parse(value);
  if (Number.isNaN(time)) throw new HttpError(400, "Date invalide");
  return time;
};

export const historyRoutes: Route[] = [
  {
    method: "GET",
    pattern: HISTORY,
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const search = (request.query.get("search") ?? "").trim().toLowerCase();
      const mode = request.query.get("mode");
      const from = timeOf(request.query.get("from"));
      const to = timeOf(request.query.get("to"));
      const limit = pageNumber(request.query.get("limit"), 20, MAX_PAGE);
      const offset = pageNumber(request.query.get("offset"), 0, Number.MAX_SAFE_INTEGER);
      const matching = [...recognitionOf(context).records.values()]
        .filter((record) => record.owner === owner)
        .filter((record) => !mode || record.mode === mode)
        .filter((record) => (from === null || record.createdAt >= from) && (to === null || record.createdAt <= to))
        .filter((record) => search === "" || `${record.finalText}\n${record.rawTranscript}`.toLowerCase().includes(search))
        .sort((a, b) => b.createdAt - a.createdAt);
      return json(200, {
        records: matching.slice(offset, offset + limit).map((record) => toJson(record, context)),
        total: matching.length,
        limit,
        offset,
      });
    },
  },
  {
    method: "DELETE",
    pattern: HISTORY,
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const ids = bodyFields(request.body).ids;
      if (!Array.isArray(ids) || ids.some((id) => typeof id !== "string")) throw new HttpError(400, "Champ ids invalide");
      const records = recognitionOf(context).records;
      let deleted = 0;
      for (const id of new Set(ids as string[])) {
        if (records.get(id)?.owner !== owner) continue;
        records.delete(id);
        linksOf(context).delete(id);
        deleted += 1;
      }
      return json(200, { deleted });
    },
  },
  {
    method: "GET",
    pattern: `${HISTORY}/:id`,
    handler: (request, context) => json(200, toJson(ownRecord(request, context), context)),
  },
  {
    method: "PATCH",
    pattern: `${HISTORY}/:id`,
    handler: (request, context) => {
      const record = ownRecord(request, context);
      const fields = bodyFields(request.body);
      const finalText = optionalText(fields, "final_text");
      if (finalText === undefined) throw new HttpError(400, "Champ final_text invalide");
      const mode = modeOf(fields);
      const incomplete = fields.incomplete;
      if (incomplete !== undefined && typeof incomplete !== "boolean") throw new HttpError(400, "Champ incomplete invalide");
      record.finalText = finalText;
      if (mode) record.mode = mode;
      if (incomplete !== undefined) record.incomplete = incomplete;
      if (finalText.trim() !== "") record.status = "success";
      return json(200, toJson(record, context));
    },
  },
  {
    method: "DELETE",
    pattern: `${HISTORY}/:id`,
    handler: (request, context) => {
      const record = ownRecord(request, context);
      recognitionOf(context).records.delete(record.id);
      linksOf(context).delete(record.id);
      return json(204);
    },
  },
  {
    // Re-transcribes from the kept audio; the local recognizer answers at once.
    method: "POST",
    pattern: `${HISTORY}/:id/retry`,
    handler: (request, context) => {
      const record = ownRecord(request, context);
      const service = recognitionOf(context);
      const recording = service.recordings.get(record.recordingSessionId);
      if (!recording || context.now() >= audioExpiryOf(record)) {
        throw new HttpError(410, "L’audio de cet enregistrement n’est plus conservé", "AUDIO_EXPIRED");
      }
      const redone = service.transcribe(recording, modeOf(bodyFields(request.body)) ?? record.mode);
      return json(202, {
        id: redone.id,
        transcription_session_id: `ts_${redone.id}`,
        recording_session_id: recording.id,
        status: redone.status === "success" ? "completed" : "failed",
      });
    },
  },
  {
    // The assembled WAV of the record, for the player; seekable by Range.
    method: "GET",
    pattern: `${HISTORY}/:id/audio`,
    handler: (request, context) => {
      checkAudioSignature(request, context);
      const service = recognitionOf(context);
      const record = service.records.get(request.params.id!);
      if (!record) throw NOT_FOUND;
      const recording = service.recordings.get(record.recordingSessionId);
      if (!recording || context.now() >= audioExpiryOf(record)) {
        throw new HttpError(410, "L’audio de cet enregistrement n’est plus conservé", "AUDIO_EXPIRED");
      }
      const wav = service.assembledAudio(recording);
      const range = byteRange(request.headers.range, wav.length);
      const headers = { "Content-Type": "audio/wav", "Accept-Ranges": "bytes" };
      if (range === null) return { status: 416, headers: { ...headers, "Content-Range": `bytes */${wav.length}` }, bytes: Buffer.alloc(0) };
      if (range === "whole") return { status: 200, headers, bytes: wav };
      return {
        status: 206,
        headers: { ...headers, "Content-Range": `bytes ${range.start}-${range.end}/${wav.length}` },
        bytes: wav.subarray(range.start, range.end + 1),
      };
    },
  },
  {
    method: "PUT",
    pattern: `${HISTORY}/:id/document`,
    handler: (request, context) => {
      const record = ownRecord(request, context);
      const fields = bodyFields(request.body);
      const documentId = fields.document_id;
      if (documentId !== null && (typeof documentId !== "string" || documentId.trim() === "" || documentId.length > MAX_ID_LENGTH)) {
        throw new HttpError(400, "Champ document_id invalide");
      }
      const known = linksOf(context);
      const current = known.get(record.id);
      if (fields.only_if_unlinked === true && current !== undefined && current !== documentId) {
        throw new HttpError(409, "Enregistrement déjà lié à un autre document", "CONFLICT");
      }
      if (documentId === null) known.delete(record.id);
      else known.set(record.id, documentId);
      return json(200, toJson(record, context));
    },
  },
  {
    method: "GET",
    pattern: "/api/v1/voice-recognition/documents/:id/recordings",
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const documentId = request.params.id!;
      const records = [...linksOf(context)]
        .filter(([, linked]) => linked === documentId)
        .map(([recordId]) => recognitionOf(context).records.get(recordId))
        .filter((record): record is TranscriptionRecord => record !== undefined && record.owner === owner)
        .sort((a, b) => b.createdAt - a.createdAt);
      return json(200, { records: records.map((record) => toJson(record, context)) });
    },
  },
];

/** A quiet 440 Hz tone: a seeded record's audio is audible, so playback can be heard and measured. */
function toneWavPcm(seconds: number): Buffer {
  const samples = Math.max(1, Math.round(seconds * SAMPLE_RATE));
  const pcm = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i += 1) pcm.writeInt16LE(Math.round(3000 * Math.sin((2 * Math.PI * 440 * i) / SAMPLE_RATE)), i * 2);
  return pcm;
}

function seededRecord(context: BackendContext, owner: string, fields: Record<string, unknown>): TranscriptionRecord {
  const service = recognitionOf(context);
  const mode = modeOf(fields) ?? "voice_dictation";
  const finalText = optionalText(fields, "final_text") ?? "";
  const rawTranscript = optionalText(fields, "raw_transcript") ?? finalText;
  const status = optionalText(fields, "status") ?? (finalText.trim() || rawTranscript.trim() ? "success" : "failed");
  if (status !== "success" && status !== "failed") throw new HttpError(400, "Champ status invalide");
  const createdAt = timeOf(optionalText(fields, "created_at") ?? null) ?? context.now();
  const audioSeconds = typeof fields.audio_seconds === "number" && fields.audio_seconds > 0 ? fields.audio_seconds : 0;
  const recording = service.startRecording(owner, optionalText(fields, "source_device") ?? "desktop");
  recording.createdAt = createdAt;
  recording.stopped = true;
  if (audioSeconds > 0) service.addChunk(recording, 1, toneWavPcm(audioSeconds));
  else service.recordings.delete(recording.id);
  // A retry of this record transcribes the kept audio anew, as a real one would.
  const retryText = optionalText(fields, "retry_transcript");
  if (retryText !== undefined) recording.transcript = retryText;
  const record: TranscriptionRecord = {
    id: `rec_${randomBytes(8).toString("hex")}`,
    owner,
    mode,
    status,
    rawTranscript,
    finalText,
    recordingSessionId: recording.id,
    sourceDevice: recording.device,
    createdAt,
    durationMs: Math.round(audioSeconds * 1000),
  };
  recording.recordId = record.id;
  service.records.set(record.id, record);
  return record;
}

/** Test controls: history records made without the recognition socket, and audio aged at will. */
export const historyDevRoutes: Route[] = [
  {
    method: "POST",
    pattern: "/__dev/history/records",
    handler: (request, context) => {
      const fields = bodyFields(request.body);
      const user = namedUser(fields, context.store);
      if (!Array.isArray(fields.records)) throw new HttpError(400, "Champ records invalide");
      const made = fields.records.map((one) => seededRecord(context, `user:${user.id}`, bodyFields(one)));
      return json(201, { records: made.map((record) => toJson(record, context)) });
    },
  },
  {
    method: "POST",
    pattern: "/__dev/history/records/:id/expire-audio",
    handler: (request, context) => {
      const record = recognitionOf(context).records.get(request.params.id!);
      if (!record) throw NOT_FOUND;
      record.audioExpiresAt = context.now() - 1;
      return json(200, toJson(record, context));
    },
  },
];
