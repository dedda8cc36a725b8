// What every capture backend offers, and the error that says the computer
// sound is missing while the microphone goes on.

export type AudioDataCallback = (wav: ArrayBuffer) => void;
export type AudioLevelCallback = (level: number, detail?: { mic: number; system: number }) => void;
export type AudioErrorCallback = (error: Error) => void;

export interface CaptureCallbacks {
  data?: AudioDataCallback;
  level?: AudioLevelCallback;
  error?: AudioErrorCallback;
  warning?: AudioErrorCallback;
}

export interface AudioCaptureBackend {
  start(deviceId?: string | null, captureSystemAudio?: boolean): Promise<void>;
  stop(): Promise<void>;
  pause(): void;
  resume(): void;
  onAudioData(cb: AudioDataCallback): void;
  onAudioLevel(cb: AudioLevelCallback): void;
  onError(cb: AudioErrorCallback): void;
  onWarning(cb: AudioErrorCallback): void;
  isCapturing(): boolean;
}

export const SYSTEM_AUDIO_UNAVAILABLE = "SystemAudioUnavailable";

export function systemAudioUnavailable(message: string): Error {
  const error = new Error(message);
  error.name = SYSTEM_AUDIO_UNAVAILABLE;
  return error;
}

export const FIRST_FRAME_WATCHDOG_MS = 2_500;
export const STALL_THRESHOLD_MS = 4_000;
export const STALL_CHECK_MS = 1_500;
export const KEEP_ALIVE_MS = 500;

export const MIC_UNAVAILABLE_TEXT = "Micro indisponible dans ce contexte (navigateur ou fenêtre non sécurisée)";

/** A refusal of microphone access by the user or the system. */
export function isPermissionDeniedError(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === "NotAllowedError" || name === "PermissionDeniedError" || name === "SecurityError") return true;
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return /permission (denied|refus)|not allowed|autorisation refusée/i.test(message);
}

/** The callbacks and flags both backends keep the same way. */
export abstract class CaptureBase {
  protected callbacks: CaptureCallbacks = {};
  protected paused = false;
  protected capturing = false;
  protected generation = 0;

  onAudioData(cb: AudioDataCallback): void {
    this.callbacks.data = cb;
  }
  onAudioLevel(cb: AudioLevelCallback): void {
    this.callbacks.level = cb;
  }
  onError(cb: AudioErrorCallback): void {
    this.callbacks.error = cb;
  }
  onWarning(cb: AudioErrorCallback): void {
    this.callbacks.warning = cb;
  }
  isCapturing(): boolean {
    return this.capturing && !this.paused;
  }
}
