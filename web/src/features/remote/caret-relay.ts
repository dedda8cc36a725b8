// The text around the caret of the application in front, read on the computer
// so that a paired phone can show where its dictation will land. What another
// application holds is the physician's business: it is read only while a
// paired phone that proved itself is in the room, leaves only as a short
// preview sealed to that phone,
// and nothing is read from fields the host will not read (passwords,
// terminals). The moment the phone goes, polling stops and what was read is
// forgotten.
import { truncatePreview } from "@/shared/lib";
import { hasHostErrorCode, type HostErrorCode } from "@/shared/shell";
import type { CaretContext } from "./presence";

export const CARET_POLL_MS = 400;
export const CARET_READ_TIMEOUT_MS = 1_200;
export const CARET_EMPTY_READS_TO_CLEAR = 2;
/** A capture older than this counts as none. */
export const CAPTURE_TTL_MS = 120_000;
/** The longest preview that leaves this computer. */
export const CARET_PREVIEW_MAX = 220;
/** The room may drop for a moment: polling stops only when it stays down this long. */
export const CARET_ROOM_GRACE_MS = 3_000;
/** How often a phone asks the computer for the caret while a computer is present. */
export const CARET_REQUEST_MS = 2_000;
export const CARET_READ_TIMEOUT = "CARET_READ_TIMEOUT";
export const UNSUPPORTED_FIELD: HostErrorCode = "DEEP_TEXT_READ_UNSUPPORTED_FIELD";

export interface CaretWindow {
  windowText: string;
  caretOffset?: number | null;
  fieldLen?: number | null;
  mode?: string;
  target?: string | null;
}

export type CaretPollResult = "skipped" | "unchanged" | "pushed" | "cleared";

export interface CaretRelayDeps {
  /** Running on the desktop with caret injection: the only place the caret is read. */
  canRead(): boolean;
  /** A phone that proved, in this room session, that it holds a key this computer pinned is in the room. */
  provenPhonePresent(): boolean;
  readCaretWindow(): Promise<CaretWindow>;
  isAppFocused(): boolean;
  /** Into the own caret store, then to the room. */
  publish(context: Omit<CaretContext, "kind">): void;
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
  setRepeat(run: () => void, ms: number): unknown;
  clearRepeat(timer: unknown): void;
}

interface CaretCapture {
  window: string;
  caret: number | null;
  mode: string;
  target: string;
  fingerprint: string;
  at: number;
}

/** The application's name out of a reading mode's target ("… (pid 42)" and a "kind:" prefix dropped). */
export function appNameOfTarget(target: string): string | undefined {
  const withoutPid = target.replace(/\s*\(\s*pid\s*\d+\s*\)\s*$/i, "").trim();
  const name = withoutPid.slice(withoutPid.lastIndexOf(":") + 1).trim();
  return name || undefined;
}

const unixLineBreaks = (text: string) => text.replace(/\r\n?/g, "\n");
const isUnsupportedField = (error: unknown) => hasHostErrorCode(error, UNSUPPORTED_FIELD);

export class CaretRelay {
  private interval: unknown = null;
  private generation = 0;
  private detectedSent = false;
  private emptyReads = 0;
  private capture: CaretCapture | null = null;
  private graceTimer: unknown = null;

  constructor(private readonly deps: CaretRelayDeps) {}

  isPolling(): boolean {
    return this.interval !== null;
  }

  /**
   * Follows the room and the phones in it: polling runs while the room is up
   * and a paired phone is there, stops at once when the phone goes, and a
   * few seconds after the room drops unless it comes back meanwhile.
   */
  update(roomConnected: boolean): void {
    if (!this.deps.canRead()) return;
    if (!this.deps.provenPhonePresent()) {
      this.cancelGrace();
      this.stop({ notifyPeer: false });
      return;
    }
    if (roomConnected) {
      this.cancelGrace();
      this.start();
      return;
    }
    if (this.interval === null || this.graceTimer !== null) return;
    this.graceTimer = this.deps.setTimer(() => {
      this.graceTimer = null;
      this.stop({ notifyPeer: true });
    }, CARET_ROOM_GRACE_MS);
  }

  start(): void {
    if (!this.deps.canRead() || !this.deps.provenPhonePresent()) return;
    if (this.interval === null) this.interval = this.deps.setRepeat(() => void this.poll(), CARET_POLL_MS);
    void this.poll();
  }

  /** Stops reading; what was read is forgotten, and the phone told when `notifyPeer`. */
  stop({ notifyPeer }: { notifyPeer: boolean }): void {
    if (this.interval !== null) this.deps.clearRepeat(this.interval);
    this.interval = null;
    this.generation++;
    if (notifyPeer && (this.capture !== null || this.detectedSent)) this.publishCleared();
    this.capture = null;
    this.detectedSent = false;
    this.emptyReads = 0;
  }

  /** Sign-out or another account: nothing of this one's caret stays. */
  reset(): void {
    this.cancelGrace();
    this.stop({ notifyPeer: false });
  }

  /** A phone asked for the caret: what is known now, then a fresh read. */
  answerRequest(): void {
    if (!this.deps.provenPhonePresent()) return;
    const capture = this.validCapture();
    if (capture && capture.window.trim() !== "") {
      this.publishCaret(capture.window, capture.window.length, capture.target);
    } else {
      this.deps.publish({ detected: false, preview: "" });
      this.detectedSent = false;
    }
    void this.poll();
  }

  async poll(): Promise<CaretPollResult> {
    if (!this.deps.canRead() || !this.deps.provenPhonePresent()) return "skipped";
    const generation = ++this.generation;
    if (!this.validCapture() && this.detectedSent) {
      this.detectedSent = false;
      this.deps.publish({ detected: false, preview: "" });
    }
    let read: CaretWindow;
    try {
      read = await this.readWithTimeout();
    } catch (error) {
      if (generation !== this.generation) return "skipped";
      // A field the host refuses to read (a password, a terminal) must not keep
      // showing what was read elsewhere as if it were this one.
      if (isUnsupportedField(error) && (this.capture !== null || this.detectedSent)) {
        this.clearPeer();
        return "cleared";
      }
      return "skipped";
    }
    if (generation !== this.generation || !this.deps.provenPhonePresent()) return "skipped";
    const window = unixLineBreaks(typeof read.windowText === "string" ? read.windowText : "");
    const target = read.target ?? "";
    if (window.trim() === "") {
      if (this.deps.isAppFocused()) return "skipped";
      this.emptyReads++;
      if (this.emptyReads < CARET_EMPTY_READS_TO_CLEAR) return "unchanged";
      if (this.capture === null && !this.detectedSent) return "unchanged";
      this.clearPeer();
      return "cleared";
    }
    this.emptyReads = 0;
    const caret = typeof read.caretOffset === "number" ? read.caretOffset : null;
    const mode = `${read.mode ?? ""}${target ? `:${target}` : ""}`;
    const fingerprint = `${mode}\n${caret ?? ""}\n${window}`;
    const previous = this.capture;
    this.capture = { window, caret, mode, target, fingerprint, at: this.deps.now() };
    if (previous?.fingerprint === fingerprint && this.detectedSent) return "unchanged";
    this.publishCaret(window, typeof read.fieldLen === "number" ? read.fieldLen : 0, target);
    return "pushed";
  }

  private publishCaret(window: string, fieldLen: number, target: string): void {
    this.detectedSent = true;
    this.emptyReads = 0;
    // Only the preview leaves: the phone shows where the text lands, it never
    // receives the field's content beyond that.
    const app = appNameOfTarget(target);
    this.deps.publish({ detected: true, preview: truncatePreview(window, CARET_PREVIEW_MAX), fieldLen, ...(app ? { app } : {}) });
  }

  private clearPeer(): void {
    this.detectedSent = false;
    this.emptyReads = 0;
    this.capture = null;
    this.publishCleared();
  }

  private publishCleared(): void {
    this.deps.publish({ detected: false, preview: "", empty: true });
  }

  private validCapture(): CaretCapture | null {
    if (this.capture && this.deps.now() - this.capture.at >= CAPTURE_TTL_MS) this.capture = null;
    return this.capture;
  }

  private cancelGrace(): void {
    if (this.graceTimer !== null) this.deps.clearTimer(this.graceTimer);
    this.graceTimer = null;
  }

  private readWithTimeout(): Promise<CaretWindow> {
    return new Promise((resolve, reject) => {
      const timer = this.deps.setTimer(() => reject(new Error(CARET_READ_TIMEOUT)), CARET_READ_TIMEOUT_MS);
      this.deps.readCaretWindow().then(
        (value) => {
          this.deps.clearTimer(timer);
          resolve(value);
        },
        (error: unknown) => {
          this.deps.clearTimer(timer);
          reject(error instanceof Error ? error : new Error(String(error)));
        },
      );
    });
  }
}
