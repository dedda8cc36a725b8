// The one capture front: native capture on the desktop, the browser elsewhere
// or when native capture cannot start. Callbacks set before `start` are wired
// into whichever backend it creates.
import { isDesktopApp } from "@/shared/session";
import { BrowserAudioCapture } from "./browser-capture";
import type { AudioCaptureBackend, AudioDataCallback, AudioErrorCallback, AudioLevelCallback, CaptureCallbacks } from "./capture-types";
import { NativeAudioCapture, type NativeCaptureOptions } from "./native-capture";

export class AudioCapture {
  // The backend being started counts as active at once, so that a stop or a
  // new start reaches it while its start is still in flight.
  private backend: AudioCaptureBackend | null = null;
  private readonly callbacks: CaptureCallbacks = {};
  /** Every start and every stop takes a new one: a start that is no longer current gives up quietly. */
  private generation = 0;
  private readonly native: NativeCaptureOptions;

  /** `owner` names this capture to the host, so that two captures of one window run side by side. */
  constructor(options: NativeCaptureOptions = {}) {
    this.native = options.owner === undefined ? {} : { owner: options.owner };
  }

  async start(deviceId?: string | null, captureSystemAudio?: boolean): Promise<void> {
    const g = ++this.generation;
    const current = () => g === this.generation;
    const previous = this.backend;
    this.backend = null;
    await previous?.stop();
    if (!current()) return;
    if (isDesktopApp()) {
      const native = this.wire(new NativeAudioCapture(this.native));
      this.backend = native;
      try {
        await native.start(deviceId, captureSystemAudio);
        return;
      } catch (error) {
        // Whoever overtook this start has stopped the backend already.
        if (!current()) return;
        console.warn("[audio] capture native indisponible, bascule WebAudio —", error instanceof Error ? error.message : String(error));
        this.backend = null;
        await native.stop().catch(() => undefined);
        if (!current()) return;
      }
    }
    const browser = this.wire(new BrowserAudioCapture());
    this.backend = browser;
    try {
      await browser.start(deviceId, captureSystemAudio);
    } catch (error) {
      if (!current()) return;
      this.backend = null;
      throw error;
    }
  }

  async stop(): Promise<void> {
    this.generation += 1;
    const backend = this.backend;
    this.backend = null;
    await backend?.stop();
  }

  pause(): void {
    this.backend?.pause();
  }

  resume(): void {
    this.backend?.resume();
  }

  onAudioData(cb: AudioDataCallback): void {
    this.callbacks.data = cb;
    this.backend?.onAudioData(cb);
  }

  onAudioLevel(cb: AudioLevelCallback): void {
    this.callbacks.level = cb;
    this.backend?.onAudioLevel(cb);
  }

  onError(cb: AudioErrorCallback): void {
    this.callbacks.error = cb;
    this.backend?.onError(cb);
  }

  onWarning(cb: AudioErrorCallback): void {
    this.callbacks.warning = cb;
    this.backend?.onWarning(cb);
  }

  isCapturing(): boolean {
    return this.backend?.isCapturing() ?? false;
  }

  private wire<B extends AudioCaptureBackend>(backend: B): B {
    const { data, level, error, warning } = this.callbacks;
    if (data) backend.onAudioData(data);
    if (level) backend.onAudioLevel(level);
    if (error) backend.onError(error);
    if (warning) backend.onWarning(warning);
    return backend;
  }
}
