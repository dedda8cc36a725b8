// The one capture front: native capture on the desktop, the browser elsewhere
// or when native capture cannot start. Callbacks set before `start` are wired
// into whichever backend it creates.
import { isDesktopApp } from "@/shared/session";
import { BrowserAudioCapture } from "./browser-capture";
import type { AudioCaptureBackend, AudioDataCallback, AudioErrorCallback, AudioLevelCallback, CaptureCallbacks } from "./capture-types";
import { NativeAudioCapture } from "./native-capture";

export class AudioCapture {
  private backend: AudioCaptureBackend | null = null;
  private readonly callbacks: CaptureCallbacks = {};

  async start(deviceId?: string | null, captureSystemAudio?: boolean): Promise<void> {
    await this.stop();
    if (isDesktopApp()) {
      const native = this.wire(new NativeAudioCapture());
      try {
        await native.start(deviceId, captureSystemAudio);
        this.backend = native;
        return;
      } catch (error) {
        console.warn("[audio] capture native indisponible, bascule WebAudio —", error instanceof Error ? error.message : String(error));
        await native.stop().catch(() => undefined);
      }
    }
    const browser = this.wire(new BrowserAudioCapture());
    await browser.start(deviceId, captureSystemAudio);
    this.backend = browser;
  }

  async stop(): Promise<void> {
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
