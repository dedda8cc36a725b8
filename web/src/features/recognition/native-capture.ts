// Native capture on the desktop: the host captures the microphone (and the
// computer sound) itself and sends 16 kHz WAV chunks as events, so dictation
// goes on when the web view is in the background. Every event of an older
// generation (a capture stopped or restarted since) is ignored, and so is
// every event of another owner: a consultation and a dictation each hold
// their own capture of the one microphone.
import { isDesktopApp } from "@/shared/session";
import { base64ToArrayBuffer, normalizeNativeLevelPayload } from "./audio-codec";
import {
  CaptureBase,
  FIRST_FRAME_WATCHDOG_MS,
  STALL_CHECK_MS,
  STALL_THRESHOLD_MS,
  systemAudioUnavailable,
  type AudioCaptureBackend,
} from "./capture-types";

export const NATIVE_ONLY_TEXT = "La capture native est réservée à l’application de bureau.";
export const NATIVE_SILENT_TEXT =
  "Aucun son capté par le microphone (capture native). Vérifiez qu’il n’est pas coupé, qu’aucune autre application ne le monopolise, et que Tolvek a bien l’autorisation Micro dans les réglages système.";
export const NATIVE_STALL_TEXT =
  "La capture du micro s’est interrompue pendant la dictée. Vérifiez le branchement du micro puis réessayez.";

type Unlisten = () => void;

/** The owner the host gives a capture started without one. */
export const DEFAULT_CAPTURE_OWNER = "default";

export interface NativeCaptureOptions {
  /** Which of this window's captures this is; the host keeps one per owner. */
  owner?: string;
}

/**
 * Whether an event belongs to the given owner. A host that knows no owners
 * sends none and keeps a single capture, so an event without one is taken.
 */
export function isOwnEvent(payload: unknown, owner: string): boolean {
  const eventOwner = (payload as { owner?: unknown } | null)?.owner;
  return typeof eventOwner !== "string" || eventOwner === owner;
}

/** The label of a listed input device, which the host matches by name; null otherwise. */
export async function deviceNameFor(deviceId: string | null | undefined): Promise<string | null> {
  if (!deviceId) return null;
  try {
    const devices = await navigator.mediaDevices.enumerateDevices();
    const device = devices.find((entry) => entry.kind === "audioinput" && entry.deviceId === deviceId);
    return device?.label ? device.label : null;
  } catch {
    return null;
  }
}

export class NativeAudioCapture extends CaptureBase implements AudioCaptureBackend {
  private readonly owner: string | null;
  private framesReceived = 0;
  private lastFrameAt = 0;
  private watchdog: ReturnType<typeof setTimeout> | null = null;
  private stallTimer: ReturnType<typeof setInterval> | null = null;
  /** A stall is reported once; a chunk after it arms the report again. */
  private stallReported = false;
  private subscriptions: Unlisten[] = [];
  /**
   * Which start's listeners deliver: bumped by the next start, or by a stop
   * once the host has answered it, so that the chunks the host flushes while
   * stopping still arrive.
   */
  private delivering = 0;
  /** The start command the host has not answered yet: every later command waits for it. */
  private startCommand: Promise<unknown> | null = null;
  /** Loaded by the start: later calls then reach the host at once, in call order. */
  private shell: typeof import("@/shared/shell") | null = null;

  constructor(options: NativeCaptureOptions = {}) {
    super();
    this.owner = options.owner ?? null;
  }

  async start(deviceId?: string | null, captureSystemAudio = false): Promise<void> {
    if (!isDesktopApp()) throw new Error(NATIVE_ONLY_TEXT);
    const shell = await import("@/shared/shell");
    this.shell = shell;
    this.dropSubscriptions();
    this.clearTimers();
    const g = ++this.generation;
    const d = ++this.delivering;
    this.framesReceived = 0;
    this.lastFrameAt = 0;
    this.paused = false;
    this.stallReported = false;
    const current = () => g === this.generation;

    // Listeners go first: the host may send its first chunk before the start answers.
    const subscribe = async <T>(event: string, handler: (payload: T) => void) => {
      const unlisten = await shell.listen<T>(event, (e) => {
        if (d === this.delivering && isOwnEvent(e.payload, this.owner ?? DEFAULT_CAPTURE_OWNER)) handler(e.payload);
      });
      if (current()) this.subscriptions.push(unlisten);
      else unlisten();
    };
    await Promise.all([
      subscribe<{ wavBase64?: string }>("native-audio-chunk", (payload) => {
        if (this.paused || typeof payload?.wavBase64 !== "string") return;
        this.framesReceived += 1;
        this.lastFrameAt = Date.now();
        this.stallReported = false;
        this.callbacks.data?.(base64ToArrayBuffer(payload.wavBase64));
      }),
      subscribe<unknown>("native-audio-level", (payload) => {
        if (this.paused) return;
        const { level, mic, system } = normalizeNativeLevelPayload(payload);
        this.callbacks.level?.(level, { mic, system });
      }),
      subscribe<{ message?: string }>("native-audio-error", (payload) => {
        this.callbacks.error?.(new Error(payload?.message ?? ""));
      }),
      subscribe<{ message?: string }>("native-audio-warning", (payload) => {
        this.callbacks.error?.(systemAudioUnavailable(payload?.message ?? ""));
      }),
      subscribe<{ dropped?: number; message?: string }>("native-audio-dropped", (payload) => {
        console.warn(`[audio] ${payload?.dropped ?? "?"} bloc(s) audio natif(s) perdu(s)`);
        this.callbacks.warning?.(new Error(payload?.message ?? ""));
      }),
    ]);
    if (!current()) return;

    const deviceName = await deviceNameFor(deviceId);
    // A start of this capture still running goes first: the host starts (and
    // replaces) captures in the order it receives them.
    await this.startCommand?.catch(() => undefined);
    if (!current()) return;
    const command = shell.invoke("start_native_capture", this.withOwner({ deviceName, captureSystemAudio: captureSystemAudio === true }));
    this.startCommand = command;
    try {
      await command;
    } catch (error) {
      throw error instanceof Error ? error : new Error(String(error));
    } finally {
      if (this.startCommand === command) this.startCommand = null;
    }
    // Overtaken by a stop (which closes the microphone once this answer is in)
    // or by a newer start (whose own command replaces this capture).
    if (!current()) return;
    this.capturing = true;
    this.watchdog = setTimeout(() => {
      if (current() && !this.paused && this.framesReceived === 0) this.callbacks.error?.(new Error(NATIVE_SILENT_TEXT));
    }, FIRST_FRAME_WATCHDOG_MS);
    this.stallTimer = setInterval(() => {
      if (!current() || this.paused || this.framesReceived === 0 || this.stallReported) return;
      if (Date.now() - this.lastFrameAt >= STALL_THRESHOLD_MS) {
        this.stallReported = true;
        this.callbacks.error?.(new Error(NATIVE_STALL_TEXT));
      }
    }, STALL_CHECK_MS);
    console.info("[audio] capture NATIVE démarrée (indépendante de Chrome / focus)");
  }

  async stop(): Promise<void> {
    this.capturing = false;
    this.paused = false;
    this.clearTimers();
    // A start still in flight gives up at its next step.
    this.generation += 1;
    const delivering = this.delivering;
    try {
      await this.sendStop();
    } catch (error) {
      console.warn("[audio] stop_native_capture KO", error);
    }
    // The host has flushed the last words; a newer start owns the listeners now.
    if (this.delivering !== delivering) return;
    this.delivering += 1;
    this.dropSubscriptions();
  }

  /**
   * The stop goes out in this call, before whatever the caller asks of the
   * host next (the stop sound, the overlay): the host takes page calls in
   * order, and the last words wait for this one. Only a start the host has
   * not answered yet goes first: a stop that reached the host before it would
   * leave the microphone that start opens running.
   */
  private sendStop(): Promise<unknown> {
    if (!isDesktopApp()) return Promise.resolve();
    const start = this.startCommand;
    if (!start) return this.callHost("stop_native_capture");
    return start.catch(() => undefined).then(() => this.callHost("stop_native_capture"));
  }

  pause(): void {
    this.paused = true;
    void this.callHost("pause_native_capture").catch(() => undefined);
  }

  resume(): void {
    this.paused = false;
    this.lastFrameAt = Date.now();
    void this.callHost("resume_native_capture").catch(() => undefined);
  }

  /** A capture without an owner sends none, as the host has always been called. */
  private withOwner<T extends Record<string, unknown>>(args: T): T & { owner?: string } {
    return this.owner === null ? args : { ...args, owner: this.owner };
  }

  private callHost(command: "stop_native_capture" | "pause_native_capture" | "resume_native_capture"): Promise<unknown> {
    const shell = this.shell;
    const args = this.owner === null ? undefined : this.withOwner({});
    return shell ? shell.invoke(command, args) : import("@/shared/shell").then((loaded) => loaded.invoke(command, args));
  }

  private clearTimers(): void {
    if (this.watchdog !== null) clearTimeout(this.watchdog);
    if (this.stallTimer !== null) clearInterval(this.stallTimer);
    this.watchdog = null;
    this.stallTimer = null;
  }

  private dropSubscriptions(): void {
    for (const unlisten of this.subscriptions.splice(0)) unlisten();
  }
}
