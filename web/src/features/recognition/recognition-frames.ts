// The frames of the recognition WebSocket: those the client sends, and the
// reading of those the server sends. Reading only decodes a frame and hands
// its fields, defaults applied, to the handler of its type; what the client
// does with them lives with the client. Unlisted types are ignored.
import { RECOGNITION_TEXTS as T } from "./texts";

export type PeerPresence =
  | { type: "peer_state"; roles: string[]; devices?: string[] }
  | { type: "peer_connected" | "peer_disconnected"; role: string; device?: string };

export interface PeerEvent {
  fromRole: string;
  payload: Record<string, unknown>;
}

export interface SessionSuperseded {
  role: string;
  reason: string;
  deviceInstance?: string;
}

export interface TranscriptionFailure {
  recordId: string | null;
  partialText: string;
  errorMessage: string;
}

export interface RecognitionFrameHandlers {
  connectionEstablished(): void;
  recordingStarted(sessionId: string | null): void;
  recordingResumed(lastSequenceNumber: number): void;
  audioReceived(sequenceNumber: number): void;
  recordingStopped(): void;
  /** `transcription_started` and every `transcription_progress`: the server is still at work. */
  transcriptionActive(): void;
  partialText(text: string): void;
  transcriptionCompleted(text: string, recordId: string | null): void;
  transcriptionAborted(partialText: string): void;
  transcriptionFailed(failure: TranscriptionFailure): void;
  serverError(code: string, message: string): void;
  peerPresence(presence: PeerPresence): void;
  peerEvent(event: PeerEvent): void;
  sessionSuperseded(event: SessionSuperseded): void;
}

export type OutgoingFrame = Record<string, unknown>;

export const startRecordingFrame = (): OutgoingFrame => ({
  type: "start_recording",
  data: { format: "wav", sample_rate: 16000, channels: 1, bit_depth: 16 },
});

export const stopRecordingFrame = (sessionId: string): OutgoingFrame => ({
  type: "stop_recording",
  data: { session_id: sessionId },
});

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === "string" ? value : "");

/** A message that is not a JSON object, or whose handling throws, is logged and dropped. */
export function handleFrame(data: unknown, handlers: RecognitionFrameHandlers): void {
  try {
    const frame = JSON.parse(String(data));
    if (!isObject(frame)) throw new Error("not an object");
    dispatch(frame, handlers);
  } catch (error) {
    console.warn("WS: message illisible", error);
  }
}

function dispatch(frame: Record<string, unknown>, on: RecognitionFrameHandlers): void {
  // The payload is the frame's `data` object when it has one; presence frames are read at the top level.
  const payload = isObject(frame.data) ? frame.data : frame;
  switch (frame.type) {
    case "connection_established":
      return on.connectionEstablished();
    case "recording_started":
      return on.recordingStarted(typeof payload.session_id === "string" ? payload.session_id : null);
    case "recording_resumed": {
      const last = payload.last_sequence_number;
      return on.recordingResumed(typeof last === "number" && Number.isFinite(last) ? last : 0);
    }
    case "audio_received": {
      // Only a number acknowledges: "12" or true would drop chunks the server may not hold.
      const acked = payload.sequence_number;
      if (typeof acked === "number" && Number.isFinite(acked)) on.audioReceived(acked);
      return;
    }
    case "recording_stopped":
      return on.recordingStopped();
    case "transcription_started":
      return on.transcriptionActive();
    case "transcription_progress": {
      on.transcriptionActive();
      const partial = text(payload.partial_text) || text(payload.raw_partial_text);
      if (partial) on.partialText(partial);
      return;
    }
    case "transcription_completed":
      return on.transcriptionCompleted(text(payload.processed_text) || text(payload.full_text), text(payload.dictation_record_id) || null);
    case "transcription_aborted":
      return on.transcriptionAborted(text(payload.partial_text));
    case "transcription_failed":
      return on.transcriptionFailed({
        recordId: text(payload.dictation_record_id) || null,
        partialText: text(payload.partial_text),
        errorMessage: text(payload.error_message),
      });
    case "error":
      return on.serverError(text(payload.code), text(payload.message));
    case "peer_state": {
      const roles = Array.isArray(frame.roles) ? frame.roles.filter((r): r is string => typeof r === "string") : [];
      const presence: PeerPresence = { type: "peer_state", roles };
      if (Array.isArray(frame.devices)) presence.devices = frame.devices.filter((d): d is string => typeof d === "string");
      return on.peerPresence(presence);
    }
    case "peer_connected":
    case "peer_disconnected": {
      const presence: PeerPresence = { type: frame.type, role: text(frame.role) };
      if (typeof frame.device === "string") presence.device = frame.device;
      return on.peerPresence(presence);
    }
    case "peer_event":
      return on.peerEvent({
        fromRole: text(frame.from_role),
        payload: isObject(frame.payload) ? frame.payload : {},
      });
    case "session_superseded": {
      const event: SessionSuperseded = { role: text(payload.role), reason: text(payload.reason) || T.superseded };
      if (typeof payload.device_instance === "string") event.deviceInstance = payload.device_instance;
      return on.sessionSuperseded(event);
    }
  }
}
