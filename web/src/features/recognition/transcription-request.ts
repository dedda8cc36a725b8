// The transcription the client asked for: one at a time, answered by the
// server's final frames, and bounded twice: an idle limit that every sign of
// progress restarts, and a limit on the whole. The server keeps the recording
// either way, so a transcription given up here can be run again later.
import type { OutgoingFrame, TranscriptionFailure } from "./recognition-frames";
import { RECOGNITION_TEXTS as T } from "./texts";
import { Deferred } from "./waits";

export type RecognitionMode = "voice_dictation" | "ambient_transcription" | "assistant";

export const TRANSCRIPTION_IDLE_TIMEOUT_MS = 90_000;
export const TRANSCRIPTION_MAX_MS = 600_000;
export const TRANSCRIPTION_MODEL = "whisper-large-v3-turbo";

export class TranscriptionRequests {
  private current: Deferred<string> | null = null;
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  private totalTimer: ReturnType<typeof setTimeout> | null = null;
  private lastRecordId: string | null = null;
  private lastIncomplete = false;

  /** The last transcription answered only part of the text (aborted, or failed with a partial text). */
  lastTranscriptionIncomplete(): boolean {
    return this.lastIncomplete;
  }

  /** The history record of the last transcription result. */
  lastDictationRecordId(): string | null {
    return this.lastRecordId;
  }

  /**
   * Sends `start_transcription` and answers the text. `settled` runs when this
   * request ends while it is still the current one.
   */
  request(mode: RecognitionMode, sessionId: string, send: (frame: OutgoingFrame) => void, settled: () => void): Promise<string> {
    const transcription = new Deferred<string>();
    this.current = transcription;
    this.lastRecordId = null;
    this.lastIncomplete = false;
    this.clearTimers();
    this.totalTimer = setTimeout(() => transcription.reject(new Error(T.transcriptionTooLong)), TRANSCRIPTION_MAX_MS);
    this.active();
    send({ type: "start_transcription", recording_session_id: sessionId, model: TRANSCRIPTION_MODEL, mode });
    return transcription.promise.finally(() => {
      if (this.current !== transcription) return;
      this.clearTimers();
      this.current = null;
      settled();
    });
  }

  /** The server is still at work: the idle limit starts again. */
  active(): void {
    const transcription = this.current;
    if (!transcription) return;
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    this.idleTimer = setTimeout(() => transcription.reject(new Error(T.transcriptionSilent)), TRANSCRIPTION_IDLE_TIMEOUT_MS);
  }

  completed(text: string, recordId: string | null): void {
    this.lastRecordId = recordId;
    this.current?.resolve(text);
  }

  aborted(partialText: string): void {
    if (this.current) this.lastIncomplete = true;
    this.current?.resolve(partialText);
  }

  /** A partial text is still a result; without one the request fails. */
  failed({ recordId, partialText, errorMessage }: TranscriptionFailure): void {
    if (recordId) this.lastRecordId = recordId;
    if (partialText && this.current) this.lastIncomplete = true;
    if (partialText) this.current?.resolve(partialText);
    else this.current?.reject(new Error(errorMessage || T.transcriptionFailed));
  }

  /** Fails the pending request; false when none is pending. */
  fail(error: Error): boolean {
    if (!this.current) return false;
    this.current.reject(error);
    return true;
  }

  /** Fails the pending request and forgets it at once, timers included. */
  cancel(error: Error): void {
    this.current?.reject(error);
    this.current = null;
    this.clearTimers();
  }

  private clearTimers(): void {
    if (this.idleTimer !== null) clearTimeout(this.idleTimer);
    if (this.totalTimer !== null) clearTimeout(this.totalTimer);
    this.idleTimer = null;
    this.totalTimer = null;
  }
}
