// The SpeechMike on the desktop: the host's HID listener forwards every
// input report untouched and queues the output reports built here.
import { invoke, listen, type NativeSpeechMikeStatus, type UnlistenFn } from "@/shared/shell";
import { isDesktopApp } from "@/shared/session";
import {
  AdapterListeners,
  EMPTY_SPEECHMIKE_DIAGNOSTICS,
  NO_SPEECHMIKE_DETECTION,
  type SpeechMikeAdapter,
  type SpeechMikeConnectionStatus,
  type SpeechMikeDetection,
  type SpeechMikeDeviceInfo,
  type SpeechMikeDiagnostics,
} from "./adapter";
import {
  buildLedReport,
  buildModeSwitchReport,
  decodeSpeechMikeButtons,
  diffSpeechMikeButtons,
  getSpeechMikeProduct,
  reportHex,
  speechMikeModelName,
  type SpeechMikeButton,
  type SpeechMikeLedState,
} from "./reports";

export type { NativeSpeechMikeStatus };

export const SPEECHMIKE_CONNECTION_EVENT = "speechmike-connection";
export const SPEECHMIKE_INPUT_EVENT = "speechmike-input";

export class NativeSpeechMikeAdapter implements SpeechMikeAdapter {
  private detection: SpeechMikeDetection = NO_SPEECHMIKE_DETECTION;
  private productId = 0;
  private held: SpeechMikeButton[] = [];
  private unlisteners: UnlistenFn[] | null = null;
  private readonly listeners = new AdapterListeners();

  isAvailable(): boolean {
    return isDesktopApp();
  }

  async start(): Promise<SpeechMikeDetection> {
    if (!isDesktopApp()) return NO_SPEECHMIKE_DETECTION;
    if (this.unlisteners) return this.detection;
    const unlisteners: UnlistenFn[] = [];
    this.unlisteners = unlisteners;
    unlisteners.push(await listen<NativeSpeechMikeStatus>(SPEECHMIKE_CONNECTION_EVENT, (event) => this.connection(event.payload)));
    unlisteners.push(await listen<{ data: number[] }>(SPEECHMIKE_INPUT_EVENT, (event) => this.input(event.payload.data)));
    try {
      this.connection(await invoke("speechmike_get_status"));
    } catch (error) {
      console.warn("[speechmike] statut initial indisponible", error);
    }
    return this.detection;
  }

  stop(): void {
    for (const unlisten of this.unlisteners ?? []) unlisten();
    this.unlisteners = null;
    this.listeners.clear();
  }

  async setLed(state: SpeechMikeLedState): Promise<void> {
    // In browser mode the device takes no LED report; with no device the
    // host would keep it for the next one.
    if (!isDesktopApp() || this.detection.status !== "connected") return;
    try {
      await invoke("speechmike_set_led", { report: Array.from(buildLedReport(state)) });
    } catch (error) {
      console.warn("[speechmike] pilotage LED échoué", error);
    }
  }

  getDeviceInfo(): SpeechMikeDeviceInfo | null {
    return this.detection.device;
  }

  getDetection(): SpeechMikeDetection {
    return this.detection;
  }

  async switchToHidMode(): Promise<boolean> {
    if (!isDesktopApp()) return false;
    try {
      await invoke("speechmike_write_report", { report: Array.from(buildModeSwitchReport()) });
      return true;
    } catch (error) {
      console.warn("[speechmike] bascule en mode HID échouée", error);
      return false;
    }
  }

  async getDiagnostics(): Promise<SpeechMikeDiagnostics> {
    if (!isDesktopApp()) return EMPTY_SPEECHMIKE_DIAGNOSTICS;
    try {
      return await invoke("speechmike_get_diagnostics");
    } catch (error) {
      console.warn("[speechmike] diagnostic indisponible", error);
      return EMPTY_SPEECHMIKE_DIAGNOSTICS;
    }
  }

  onButton(listener: Parameters<AdapterListeners["onButton"]>[0]): () => void {
    return this.listeners.onButton(listener);
  }

  onDetectionChange(listener: Parameters<AdapterListeners["onDetectionChange"]>[0]): () => void {
    return this.listeners.onDetectionChange(listener);
  }

  private connection(status: NativeSpeechMikeStatus): void {
    const value: SpeechMikeConnectionStatus = status.status ?? (status.connected ? "connected" : "none");
    // A button held while the device goes away (or comes back) is let go
    // now: nobody would ever see its release otherwise, and a held
    // push-to-talk would record on with nobody holding anything.
    this.releaseHeld();
    if (status.connected) {
      this.productId = status.productId;
      this.detection = {
        status: value,
        device: {
          vendorId: status.vendorId,
          productId: status.productId,
          model: status.model || speechMikeModelName(status.productId),
          transport: "hid-native",
        },
        message: status.message ?? null,
      };
    } else {
      this.productId = 0;
      this.detection = { status: value, device: null, message: status.message ?? null };
    }
    this.listeners.emitDetection(this.detection);
  }

  private releaseHeld(): void {
    const held = this.held;
    this.held = [];
    this.listeners.emitButtons(diffSpeechMikeButtons(held, []));
  }

  private input(data: number[]): void {
    console.debug("[speechmike] report brut", reportHex(data));
    const product = getSpeechMikeProduct(this.productId);
    if (!product) return;
    const buttons = decodeSpeechMikeButtons(product, data);
    if (!buttons) return;
    const events = diffSpeechMikeButtons(this.held, buttons);
    this.held = buttons;
    this.listeners.emitButtons(events);
  }
}
