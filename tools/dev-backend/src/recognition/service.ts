// What the recognition WebSocket remembers: recording sessions with every
// chunk received (by sequence number, duplicates counted), the transcription
// records made from them, the account rooms, and the faults a test armed.
// One instance per backend; `/__dev/reset` empties it.
import { randomUUID } from "node:crypto";
import { Rooms } from "./rooms.ts";
import { SAMPLE_RATE, wavFile } from "./wav.ts";

export type RecordMode = "voice_dictation" | "ambient_transcription" | "assistant";

export interface Recording {
  id: string;
  /** "user:{id}" or "anon:{id}": only the same caller may resume, stop or transcribe it. */
  owner: string;
  device: string;
  createdAt: number;
  /** PCM bytes by sequence number; a resent chunk replaces nothing. */
  chunks: Map<number, Buffer>;
  /** Every sequence number as it arrived, resends included. */
  received: number[];
  duplicates: number;
  /** Highest N such that chunks 1..N are all held: the cumulative acknowledgement. */
  contiguous: number;
  stopped: boolean;
  transcript: string | null;
  recordId: string | null;
  /** Every `start_transcription` asked of it, failed ones included. */
  transcriptionStarts: number;
  /** The longest wait between two chunks that arrived, on the service's clock: a hole in the capture shows here. */
  maxChunkGapMs: number;
  lastChunkAt: number | null;
  timeline: StopTimeline;
}

/**
 * When the frames of the end of a recording went by, on the service's clock,
 * for the latency benchmark: the send time the client put in the chunk with
 * the highest number, when the acknowledgement covering it went out, when
 * the stop arrived and when the final text went out.
 */
export interface StopTimeline {
  lastChunkSequence: number;
  lastChunkSentAt: number | null;
  lastChunkAckedAt: number | null;
  stopReceivedAt: number | null;
  transcriptSentAt: number | null;
}

/** The history record a transcription leaves behind (served by the history area). */
export interface TranscriptionRecord {
  id: string;
  owner: string;
  mode: RecordMode;
  status: "success" | "failed";
  rawTranscript: string;
  finalText: string;
  recordingSessionId: string;
  sourceDevice: string;
  createdAt: number;
  durationMs: number;
  /** The client received only part of the text (a cut or failed transcription); a new transcription clears it. */
  incomplete?: boolean;
  /** When the kept audio goes, when a test moved it from the usual 24 h. */
  audioExpiresAt?: number;
}

export interface RecognitionFaults {
  /** The next `start_recording` cuts its link before any answer. */
  dropOnStart: boolean;
  /** Chunks still to receive before the link that carries them is cut. */
  dropAfterChunks: number | null;
  /** When set, the cut is armed again with this count after each drop. */
  dropEvery: number | null;
  /** Acknowledgements still to withhold; Infinity until cleared. */
  withholdAcks: number;
  /** Error code that answers the next resume. */
  resumeErrorCode: string | null;
  /** How long the next `recording_started` answers wait, and for how many starts. */
  startedDelay: { delayMs: number; remaining: number } | null;
  /** How long the next connections' opening handshakes are held, and for how many connections. */
  handshakeDelay: { delayMs: number; remaining: number } | null;
  /** How the next `recording_stopped` answers go out. */
  stoppedReply: { mode: "delay"; delayMs: number; remaining: number } | { mode: "omit"; remaining: number } | null;
  /** The next transcriptions to fail; their recording stays for a retry. */
  failTranscriptions: number;
  /** The wait before the next transcriptions answer. */
  transcriptionDelay: { delayMs: number; remaining: number } | null;
  /** An error frame sent once the next recording holds `afterAudioMs` of audio, as a server that breaks mid-dictation. */
  errorFrame: { afterAudioMs: number; code: string; message: string } | null;
}

const NO_FAULTS = (): RecognitionFaults => ({
  dropOnStart: false,
  dropAfterChunks: null,
  dropEvery: null,
  withholdAcks: 0,
  resumeErrorCode: null,
  startedDelay: null,
  handshakeDelay: null,
  stoppedReply: null,
  failTranscriptions: 0,
  transcriptionDelay: null,
  errorFrame: null,
});

/** What a connection exposes to the service: enough to cut it. */
export interface LinkHandle {
  readonly recordingId: string | null;
  cut(): void;
}

export class RecognitionService {
  readonly recordings = new Map<string, Recording>();
  readonly records = new Map<string, TranscriptionRecord>();
  readonly links = new Set<LinkHandle>();
  readonly rooms = new Rooms();
  faults: RecognitionFaults = NO_FAULTS();
  private transcripts: string[] = [];
  /** What the account's dictionary makes of a transcript; set by the dictionary area. */
  transcriptFilter: (owner: string, text: string) => string = (_owner, text) => text;

  constructor(readonly now: () => number) {}

  reset(): void {
    this.recordings.clear();
    this.records.clear();
    this.faults = NO_FAULTS();
    this.transcripts = [];
  }

  clearFaults(): void {
    this.faults = NO_FAULTS();
  }

  /** The transcript that the next transcription of a recording without one answers. */
  queueTranscript(text: string): void {
    this.transcripts.push(text);
  }

  startRecording(owner: string, device: string): Recording {
    const recording: Recording = {
      id: `rs_${randomUUID()}`,
      owner,
      device,
      createdAt: this.now(),
      chunks: new Map(),
      received: [],
      duplicates: 0,
      contiguous: 0,
      stopped: false,
      transcript: null,
      recordId: null,
      transcriptionStarts: 0,
      maxChunkGapMs: 0,
      lastChunkAt: null,
      timeline: {
        lastChunkSequence: 0,
        lastChunkSentAt: null,
        lastChunkAckedAt: null,
        stopReceivedAt: null,
        transcriptSentAt: null,
      },
    };
    this.recordings.set(recording.id, recording);
    return recording;
  }

  /** Keeps one chunk; answers the cumulative acknowledgement. */
  addChunk(recording: Recording, sequence: number, pcm: Buffer): number {
    recording.received.push(sequence);
    const now = this.now();
    if (recording.lastChunkAt !== null) recording.maxChunkGapMs = Math.max(recording.maxChunkGapMs, now - recording.lastChunkAt);
    recording.lastChunkAt = now;
    if (recording.chunks.has(sequence)) recording.duplicates += 1;
    else recording.chunks.set(sequence, pcm);
    while (recording.chunks.has(recording.contiguous + 1)) recording.contiguous += 1;
    return recording.contiguous;
  }

  totalSamples(recording: Recording): number {
    let bytes = 0;
    for (const pcm of recording.chunks.values()) bytes += pcm.length;
    return bytes / 2;
  }

  /** The recording's audio in sequence order, as one WAV file. */
  assembledAudio(recording: Recording): Buffer {
    const ordered = [...recording.chunks.entries()].sort((a, b) => a[0] - b[0]).map(([, pcm]) => pcm);
    return wavFile(Buffer.concat(ordered));
  }

  /**
   * Transcribes a recording: a transcript queued by a test, else a fixed
   * sentence naming the seconds of audio held. The same recording always
   * answers the same text, so a retry gives what the first run gave.
   */
  transcribe(recording: Recording, mode: RecordMode): TranscriptionRecord {
    const samples = this.totalSamples(recording);
    if (recording.transcript === null && samples > 0) {
      recording.transcript = this.transcriptFilter(recording.owner, this.transcripts.shift() ?? defaultTranscript(samples));
    }
    const text = recording.transcript ?? "";
    const previous = this.records.get(recording.recordId ?? "");
    const record: TranscriptionRecord = {
      id: recording.recordId ?? `rec_${randomUUID()}`,
      owner: recording.owner,
      mode,
      status: text.trim() === "" ? "failed" : "success",
      rawTranscript: text,
      finalText: text,
      recordingSessionId: recording.id,
      sourceDevice: recording.device,
      createdAt: previous?.createdAt ?? this.now(),
      durationMs: Math.round((samples / SAMPLE_RATE) * 1000),
      ...(previous?.audioExpiresAt === undefined ? {} : { audioExpiresAt: previous.audioExpiresAt }),
    };
    recording.recordId = record.id;
    this.records.set(record.id, record);
    return record;
  }

  /** Counts one received chunk against an armed cut; true when this link must go now. */
  chunkArrived(): boolean {
    const faults = this.faults;
    if (faults.dropAfterChunks === null) return false;
    faults.dropAfterChunks -= 1;
    if (faults.dropAfterChunks > 0) return false;
    faults.dropAfterChunks = faults.dropEvery;
    return true;
  }

  takeDropOnStart(): boolean {
    const drop = this.faults.dropOnStart;
    this.faults.dropOnStart = false;
    return drop;
  }

  /** True when this acknowledgement must not go out. */
  withholdAck(): boolean {
    if (this.faults.withholdAcks <= 0) return false;
    this.faults.withholdAcks -= 1;
    return true;
  }

  takeResumeError(): string | null {
    const code = this.faults.resumeErrorCode;
    this.faults.resumeErrorCode = null;
    return code;
  }

  /** How long one `recording_started` answer waits (0: none). */
  takeStartedDelay(): number {
    const delay = this.faults.startedDelay;
    if (!delay) return 0;
    delay.remaining -= 1;
    if (delay.remaining <= 0) this.faults.startedDelay = null;
    return delay.delayMs;
  }

  /** How long to hold the opening handshake of one new connection. */
  takeHandshakeDelay(): number {
    const delay = this.faults.handshakeDelay;
    if (!delay) return 0;
    delay.remaining -= 1;
    if (delay.remaining <= 0) this.faults.handshakeDelay = null;
    return delay.delayMs;
  }

  /** How to answer one `stop_recording`: now, after a delay, or never. */
  takeStoppedReply(): { delayMs: number } | null {
    const reply = this.faults.stoppedReply;
    if (!reply) return { delayMs: 0 };
    reply.remaining -= 1;
    if (reply.remaining <= 0) this.faults.stoppedReply = null;
    return reply.mode === "omit" ? null : { delayMs: reply.delayMs };
  }

  /** True when this transcription must fail. */
  takeTranscriptionFailure(): boolean {
    if (this.faults.failTranscriptions <= 0) return false;
    this.faults.failTranscriptions -= 1;
    return true;
  }

  /** The armed error frame, taken by the first recording that receives a chunk. */
  takeErrorFrame(): RecognitionFaults["errorFrame"] {
    const frame = this.faults.errorFrame;
    this.faults.errorFrame = null;
    return frame;
  }

  /** How long this transcription waits before it answers. */
  takeTranscriptionDelay(): number {
    const delay = this.faults.transcriptionDelay;
    if (!delay) return 0;
    delay.remaining -= 1;
    if (delay.remaining <= 0) this.faults.transcriptionDelay = null;
    return delay.delayMs;
  }

  /** Cuts every link that carries a recording; answers how many went. */
  cutRecordingLinks(): number {
    let count = 0;
    for (const link of [...this.links]) {
      if (link.recordingId === null) continue;
      link.cut();
      count += 1;
    }
    return count;
  }
}

function defaultTranscript(samples: number): string {
  const seconds = (samples / SAMPLE_RATE).toFixed(1).replace(".", ",");
  return `Dictée reçue par le serveur local : ${seconds} secondes d’audio.`;
}

const services = new WeakMap<object, RecognitionService>();

/** The service of one backend, made on first use and emptied with the store. */
export function recognitionOf(context: { store: { onReset(listener: () => void): void }; now(): number }): RecognitionService {
  let service = services.get(context.store);
  if (!service) {
    const made = new RecognitionService(() => context.now());
    context.store.onReset(() => made.reset());
    services.set(context.store, made);
    service = made;
  }
  return service;
}
