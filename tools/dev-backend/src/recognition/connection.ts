// One recognition WebSocket connection: the frames of the recording protocol
// (start, numbered audio with cumulative acknowledgements, resume, stop,
// transcription) and the account room's presence and relay frames.
import type { WebSocket } from "ws";
import type { LinkHandle, RecognitionService, RecordMode, Recording } from "./service.ts";
import { SAMPLE_RATE, readWavChunk } from "./wav.ts";
import type { Rooms, RoomMember } from "./rooms.ts";

export interface Caller {
  /** "user:{id}" or "anon:{id}". */
  owner: string;
  device: string;
  deviceInstance: string;
  /** The account room asked for with `session`, when any. */
  room: string | null;
}

const RECORD_MODES = new Set<RecordMode>(["voice_dictation", "ambient_transcription", "assistant"]);

type Frame = Record<string, unknown>;

function fields(value: unknown): Frame {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Frame) : {};
}

export class RecognitionConnection implements LinkHandle, RoomMember {
  recordingId: string | null = null;
  private closed = false;
  /** The error frame armed for a recording of this link, sent once that recording holds enough audio. */
  private errorFrame: { recordingId: string; afterAudioMs: number; code: string; message: string } | null = null;

  constructor(
    private readonly ws: WebSocket,
    readonly caller: Caller,
    private readonly service: RecognitionService,
    private readonly rooms: Rooms,
  ) {
    service.links.add(this);
    ws.on("message", (data, isBinary) => {
      if (isBinary) {
        this.error("INVALID_MESSAGE", "Trame binaire inattendue");
        return;
      }
      this.receive(data.toString());
    });
    ws.on("close", () => {
      this.closed = true;
      service.links.delete(this);
      rooms.leave(this);
    });
    ws.on("error", () => undefined);
    this.send({
      type: "connection_established",
      data: { device: caller.device, device_instance: caller.deviceInstance },
    });
    if (caller.room !== null) rooms.join(this);
  }

  get role(): string {
    return this.caller.device === "mobile" ? "mobile" : "host";
  }

  send(frame: Frame): void {
    if (!this.closed && this.ws.readyState === this.ws.OPEN) this.ws.send(JSON.stringify(frame));
  }

  /** Loses the link the way a network does: no closing handshake. */
  cut(): void {
    // Frames already buffered behind the cut must not be taken: a real lost
    // link never delivers them.
    this.closed = true;
    this.ws.terminate();
  }

  close(code: number, reason: string): void {
    this.ws.close(code, reason);
  }

  private error(code: string, message: string): void {
    this.send({ type: "error", data: { code, message } });
  }

  private receive(text: string): void {
    if (this.closed) return;
    let frame: Frame;
    try {
      frame = fields(JSON.parse(text));
    } catch {
      this.error("INVALID_MESSAGE", "Message JSON illisible");
      return;
    }
    switch (frame.type) {
      case "start_recording":
        return this.startRecording();
      case "send_audio":
        return this.receiveAudio(frame);
      case "resume_recording":
        return this.resume(frame);
      case "stop_recording":
        return this.stop(fields(frame.data));
      case "start_transcription":
        return this.transcribe(frame);
      case "relay":
        return this.rooms.relay(this, frame);
      default:
        this.error("UNKNOWN_MESSAGE_TYPE", `Type de message inconnu : ${String(frame.type)}`);
    }
  }

  /** The caller's own recording, or an error frame with the code a client acts on. */
  private ownRecording(sessionId: unknown, deniedCode = "SESSION_ACCESS_DENIED"): Recording | null {
    const recording = typeof sessionId === "string" ? this.service.recordings.get(sessionId) : undefined;
    if (!recording) {
      this.error("SESSION_NOT_FOUND", "Session d’enregistrement introuvable");
      return null;
    }
    if (recording.owner !== this.caller.owner) {
      this.error(deniedCode, "Cette session d’enregistrement appartient à un autre compte");
      return null;
    }
    return recording;
  }

  private startRecording(): void {
    if (this.service.takeDropOnStart()) {
      this.cut();
      return;
    }
    const recording = this.service.startRecording(this.caller.owner, this.caller.device);
    this.recordingId = recording.id;
    const frame = { type: "recording_started", data: { session_id: recording.id } };
    const delayMs = this.service.takeStartedDelay();
    if (delayMs > 0) setTimeout(() => this.send(frame), delayMs);
    else this.send(frame);
  }

  private receiveAudio(frame: Frame): void {
    const sequence = frame.sequence_number;
    if (typeof sequence !== "number" || !Number.isSafeInteger(sequence) || sequence < 1) {
      this.error("INVALID_SEQUENCE_NUMBER", "Numéro de séquence invalide");
      return;
    }
    const recording = this.ownRecording(frame.session_id);
    if (!recording) return;
    if (recording.stopped) {
      this.error("SESSION_STOPPED", "L’enregistrement est déjà arrêté");
      return;
    }
    const base64 = frame.audio_data;
    const wav = typeof base64 === "string" && /^[A-Za-z0-9+/]*={0,2}$/.test(base64) ? Buffer.from(base64, "base64") : null;
    const check = wav ? readWavChunk(wav) : ({ ok: false, reason: "audio_data n’est pas du base64" } as const);
    if (!check.ok) {
      this.error("INVALID_AUDIO", `Trame audio ${sequence} refusée : ${check.reason}`);
      return;
    }
    this.recordingId = recording.id;
    if (recording.received.length === 0) {
      const armed = this.service.takeErrorFrame();
      if (armed) this.errorFrame = { ...armed, recordingId: recording.id };
    }
    const acknowledged = this.service.addChunk(recording, sequence, check.pcm);
    const armed = this.errorFrame;
    if (armed?.recordingId === recording.id && (this.service.totalSamples(recording) / SAMPLE_RATE) * 1000 >= armed.afterAudioMs) {
      this.errorFrame = null;
      this.error(armed.code, armed.message);
    }
    const timeline = recording.timeline;
    if (sequence >= timeline.lastChunkSequence) {
      timeline.lastChunkSequence = sequence;
      timeline.lastChunkSentAt = typeof frame.timestamp_ms === "number" ? frame.timestamp_ms : null;
    }
    if (this.service.chunkArrived()) {
      this.cut();
      return;
    }
    if (this.service.withholdAck()) return;
    this.send({ type: "audio_received", data: { session_id: recording.id, sequence_number: acknowledged } });
    if (acknowledged >= timeline.lastChunkSequence) timeline.lastChunkAckedAt = this.service.now();
  }

  private resume(frame: Frame): void {
    const injected = this.service.takeResumeError();
    if (injected !== null) {
      this.error(injected, "Reprise refusée (erreur injectée)");
      return;
    }
    const recording = this.ownRecording(frame.session_id);
    if (!recording) return;
    if (recording.stopped) {
      this.error("SESSION_CANNOT_RESUME", "L’enregistrement est arrêté : il ne peut plus reprendre");
      return;
    }
    this.recordingId = recording.id;
    this.send({
      type: "recording_resumed",
      data: { session_id: recording.id, last_sequence_number: recording.contiguous },
    });
  }

  /** Idempotent: a repeated stop (after a reconnect) answers again. */
  private stop(data: Frame): void {
    const recording = this.ownRecording(data.session_id);
    if (!recording) return;
    recording.stopped = true;
    recording.timeline.stopReceivedAt = this.service.now();
    if (this.recordingId === recording.id) this.recordingId = null;
    const reply = this.service.takeStoppedReply();
    if (!reply) return;
    const frame = {
      type: "recording_stopped",
      data: {
        session_id: recording.id,
        chunks_received: recording.chunks.size,
        total_samples: this.service.totalSamples(recording),
      },
    };
    if (reply.delayMs > 0) setTimeout(() => this.send(frame), reply.delayMs);
    else this.send(frame);
  }

  /** May come on another connection than the recording's (a retry from the history). */
  private transcribe(frame: Frame): void {
    const recording = this.ownRecording(frame.recording_session_id);
    if (!recording) return;
    const mode = RECORD_MODES.has(frame.mode as RecordMode) ? (frame.mode as RecordMode) : "voice_dictation";
    recording.stopped = true;
    if (this.recordingId === recording.id) this.recordingId = null;
    const sessionId = recording.id;
    recording.transcriptionStarts += 1;
    this.send({ type: "transcription_started", data: { recording_session_id: sessionId } });
    if (this.service.takeTranscriptionFailure()) {
      this.send({
        type: "transcription_failed",
        data: { recording_session_id: sessionId, error_message: "Transcription indisponible (erreur injectée)" },
      });
      return;
    }
    const delayMs = this.service.takeTranscriptionDelay();
    if (delayMs > 0) setTimeout(() => this.answerTranscription(recording, mode), delayMs);
    else this.answerTranscription(recording, mode);
  }

  private answerTranscription(recording: Recording, mode: RecordMode): void {
    const sessionId = recording.id;
    const record = this.service.transcribe(recording, mode);
    if (record.status === "failed") {
      this.send({
        type: "transcription_failed",
        data: {
          recording_session_id: sessionId,
          dictation_record_id: record.id,
          error_message: "Aucun audio exploitable dans cet enregistrement",
        },
      });
      return;
    }
    // Partial texts as a streaming recognizer gives them: half the words, then all.
    const words = record.rawTranscript.split(/\s+/);
    for (const count of [Math.ceil(words.length / 2), words.length]) {
      this.send({
        type: "transcription_progress",
        data: { recording_session_id: sessionId, partial_text: words.slice(0, count).join(" ") },
      });
    }
    this.send({
      type: "transcription_completed",
      data: {
        recording_session_id: sessionId,
        dictation_record_id: record.id,
        full_text: record.rawTranscript,
        processed_text: record.finalText,
      },
    });
    recording.timeline.transcriptSentAt = this.service.now();
  }
}
