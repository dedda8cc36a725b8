// One device interface for the rest of the application, whatever carries
// the reports: the host's HID listener on the desktop, WebHID in a browser.
import type { SpeechMikeButtonEvent, SpeechMikeLedState } from "./reports";

export type SpeechMikeConnectionStatus = "none" | "connected" | "connected-browser" | "wrong-mode" | "permission";
export type SpeechMikeTransport = "hid-native" | "webhid";

export interface SpeechMikeDeviceInfo {
  vendorId: number;
  productId: number;
  model: string;
  transport: SpeechMikeTransport;
}

export interface SpeechMikeDetection {
  status: SpeechMikeConnectionStatus;
  device: SpeechMikeDeviceInfo | null;
  message: string | null;
}

export const NO_SPEECHMIKE_DETECTION: SpeechMikeDetection = Object.freeze({ status: "none", device: null, message: null });

export interface HidInterfaceEntry {
  vendorId: number;
  productId: number;
  usagePage: number;
  usage: number;
  path: string;
}

export interface SpeechMikeDeviceEntry {
  vendorId: number;
  productId: number;
  usagePage: number;
  usage: number;
  product: string | null;
  supported: boolean;
  reason: string;
}

export interface SpeechMikeDiagnostics {
  status: string;
  devices: SpeechMikeDeviceEntry[];
  opened: HidInterfaceEntry | null;
  listening: HidInterfaceEntry[];
  reportsReceived: number;
  lastReportHex: string | null;
  lastReportSource: string | null;
  lastSwitch: string | null;
}

export const EMPTY_SPEECHMIKE_DIAGNOSTICS: SpeechMikeDiagnostics = Object.freeze({
  status: "none",
  devices: [],
  opened: null,
  listening: [],
  reportsReceived: 0,
  lastReportHex: null,
  lastReportSource: null,
  lastSwitch: null,
});

export interface SpeechMikeStartOptions {
  /** The WebHID adapter may ask the user to choose a device. */
  interactive?: boolean;
}

export type ButtonListener = (event: SpeechMikeButtonEvent) => void;
export type DetectionListener = (detection: SpeechMikeDetection) => void;

export interface SpeechMikeAdapter {
  isAvailable(): boolean;
  start(options?: SpeechMikeStartOptions): Promise<SpeechMikeDetection>;
  stop(): void;
  setLed(state: SpeechMikeLedState): Promise<void>;
  getDeviceInfo(): SpeechMikeDeviceInfo | null;
  getDetection(): SpeechMikeDetection;
  switchToHidMode(): Promise<boolean>;
  getDiagnostics(): Promise<SpeechMikeDiagnostics>;
  onButton(listener: ButtonListener): () => void;
  onDetectionChange(listener: DetectionListener): () => void;
}

/** The two listener sets both adapters keep. */
export class AdapterListeners {
  readonly buttons = new Set<ButtonListener>();
  readonly detections = new Set<DetectionListener>();

  onButton(listener: ButtonListener): () => void {
    this.buttons.add(listener);
    return () => void this.buttons.delete(listener);
  }

  onDetectionChange(listener: DetectionListener): () => void {
    this.detections.add(listener);
    return () => void this.detections.delete(listener);
  }

  emitButtons(events: readonly SpeechMikeButtonEvent[]): void {
    for (const event of events) for (const listener of [...this.buttons]) listener(event);
  }

  emitDetection(detection: SpeechMikeDetection): void {
    for (const listener of [...this.detections]) listener(detection);
  }

  clear(): void {
    this.buttons.clear();
    this.detections.clear();
  }
}
