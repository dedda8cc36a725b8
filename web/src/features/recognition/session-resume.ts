// Bringing the server's recording session back on a new socket: a resume of
// the session the server gave, or the start again when it gave none yet. The
// answer says how much of the audio the server already holds; whichever of
// `recording_resumed` or `recording_started` comes first answers, and a later
// one finds nothing pending.
import { startRecordingFrame, type OutgoingFrame } from "./recognition-frames";
import { RECOGNITION_TEXTS as T, ResumeRejectedError } from "./texts";
import { withTimeout } from "@/shared/lib";
import { Deferred } from "./waits";

export const RESUME_ACK_TIMEOUT_MS = 10_000;
export const RESUME_FATAL_ERROR_CODES = [
  "SESSION_NOT_FOUND",
  "SESSION_CANNOT_RESUME",
  "SESSION_ACCESS_DENIED",
  "SESSION_RESUME_FAILED",
] as const;

interface PendingResume {
  wait: Deferred<number>;
  kind: "start" | "resume";
  sessionId: string | null;
}

export class SessionResume {
  private pending: PendingResume | null = null;

  /** Resumes `sessionId` (starts again without one) and answers the last sequence number the server holds. */
  async run(sessionId: string | null, send: (frame: OutgoingFrame) => void): Promise<number> {
    const wait = new Deferred<number>();
    this.pending = { wait, kind: sessionId === null ? "start" : "resume", sessionId };
    try {
      // Pending before the send, so that an answer that comes at once finds it;
      // a send that throws leaves nothing pending for a later frame to settle.
      send(sessionId === null ? startRecordingFrame() : { type: "resume_recording", session_id: sessionId });
      return await withTimeout(
        RESUME_ACK_TIMEOUT_MS,
        () => wait.promise,
        () => new Error(T.resumeNoAck),
      );
    } finally {
      if (this.pending?.wait === wait) this.pending = null;
    }
  }

  resumed(lastSequenceNumber: number): void {
    this.pending?.wait.resolve(lastSequenceNumber);
  }

  /**
   * A `recording_started` while a resume waits: false when it refuses the
   * resume because the server opened another session instead of ours.
   */
  acceptsStarted(sessionId: string | null): boolean {
    const resume = this.pending;
    if (resume?.kind === "resume" && sessionId !== resume.sessionId) {
      // The audio already acknowledged lives in the old session, so carrying
      // on would split the dictation silently.
      console.warn("[tolvek] reprise refusée par le serveur (nouvelle session)");
      resume.wait.reject(new ResumeRejectedError());
      return false;
    }
    return true;
  }

  /** True when the server error ends the pending resume. */
  refusedBy(code: string): boolean {
    if (!this.pending || !(RESUME_FATAL_ERROR_CODES as readonly string[]).includes(code)) return false;
    console.warn(`[tolvek] reprise refusée par le serveur (${code})`);
    this.pending.wait.reject(new ResumeRejectedError(code));
    return true;
  }

  /** The socket the resume went out on is gone. */
  linkLost(): void {
    this.pending?.wait.reject(new Error(T.resumeLinkLost));
  }

  cancel(error: Error): void {
    this.pending?.wait.reject(error);
    this.pending = null;
  }
}
