// The SpeechMike in a browser that offers WebHID (Chrome, Edge). It holds
// at most one device; another is attached only after that one is detached.
import {
  AdapterListeners,
  NO_SPEECHMIKE_DETECTION,
  type SpeechMikeAdapter,
  type SpeechMikeDetection,
  type SpeechMikeDeviceEntry,
  type SpeechMikeDeviceInfo,
  type SpeechMikeDiagnostics,
  type SpeechMikeStartOptions,
} from "./adapter";
import {
  buildLedReport,
  buildModeSwitchReport,
  classifyHidCollection,
  decodeSpeechMikeButtons,
  diffSpeechMikeButtons,
  getSpeechMikeProduct,
  isSupportedSpeechMike,
  reportHex,
  speechMikeModelName,
  speechMikeReasonText,
  SPEECHMIKE_USAGE,
  SPEECHMIKE_USAGE_PAGE,
  WEBHID_FILTERS,
  formatHex16,
  type SpeechMikeButton,
  type SpeechMikeLedState,
  type WebHidFilter,
} from "./reports";

// The part of WebHID used here (the DOM library does not declare it).
export interface HidDeviceLike extends EventTarget {
  opened: boolean;
  vendorId: number;
  productId: number;
  productName: string;
  collections: { usagePage?: number; usage?: number }[];
  open(): Promise<void>;
  close(): Promise<void>;
  sendReport(reportId: number, data: Uint8Array): Promise<void>;
}

export interface HidLike extends EventTarget {
  getDevices(): Promise<HidDeviceLike[]>;
  requestDevice(options: { filters: readonly WebHidFilter[] }): Promise<HidDeviceLike[]>;
}

interface HidInputReportEventLike extends Event {
  data: DataView;
}

interface HidConnectionEventLike extends Event {
  device: HidDeviceLike;
}

export function browserHid(): HidLike | null {
  if (typeof navigator === "undefined") return null;
  return (navigator as Navigator & { hid?: HidLike }).hid ?? null;
}

const SOURCE_TEXT = `${formatHex16(SPEECHMIKE_USAGE_PAGE)}/${SPEECHMIKE_USAGE}`;

export class WebHidSpeechMikeAdapter implements SpeechMikeAdapter {
  private device: HidDeviceLike | null = null;
  private info: SpeechMikeDeviceInfo | null = null;
  private held: SpeechMikeButton[] = [];
  private watching = false;
  private reportsReceived = 0;
  private lastReportHex: string | null = null;
  private readonly listeners = new AdapterListeners();

  constructor(private readonly hid: () => HidLike | null = browserHid) {}

  isAvailable(): boolean {
    return this.hid() !== null;
  }

  async start(options: SpeechMikeStartOptions = {}): Promise<SpeechMikeDetection> {
    const hid = this.hid();
    if (!hid) return NO_SPEECHMIKE_DETECTION;
    if (!this.watching) {
      hid.addEventListener("connect", this.onConnect);
      hid.addEventListener("disconnect", this.onDisconnect);
      this.watching = true;
    }
    if (!this.device) {
      let found = (await hid.getDevices()).find((d) => isSupportedSpeechMike(d.vendorId, d.productId));
      if (!found && options.interactive) {
        found = (await hid.requestDevice({ filters: WEBHID_FILTERS })).find((d) => isSupportedSpeechMike(d.vendorId, d.productId));
      }
      if (found) await this.attach(found);
    }
    return this.getDetection();
  }

  stop(): void {
    const hid = this.hid();
    if (hid && this.watching) {
      hid.removeEventListener("connect", this.onConnect);
      hid.removeEventListener("disconnect", this.onDisconnect);
    }
    this.watching = false;
    void this.detach();
    this.listeners.clear();
  }

  async setLed(state: SpeechMikeLedState): Promise<void> {
    if (!this.device?.opened) return;
    try {
      await this.device.sendReport(0, buildLedReport(state));
    } catch (error) {
      console.warn("[speechmike] pilotage LED échoué", error);
    }
  }

  getDeviceInfo(): SpeechMikeDeviceInfo | null {
    return this.info;
  }

  getDetection(): SpeechMikeDetection {
    return this.device && this.info ? { status: "connected", device: this.info, message: null } : NO_SPEECHMIKE_DETECTION;
  }

  async switchToHidMode(): Promise<boolean> {
    if (!this.device?.opened) return false;
    try {
      await this.device.sendReport(0, buildModeSwitchReport());
      return true;
    } catch (error) {
      console.warn("[speechmike] bascule en mode HID échouée", error);
      return false;
    }
  }

  async getDiagnostics(): Promise<SpeechMikeDiagnostics> {
    const opened = this.device
      ? {
          vendorId: this.device.vendorId,
          productId: this.device.productId,
          usagePage: SPEECHMIKE_USAGE_PAGE,
          usage: SPEECHMIKE_USAGE,
          path: "(webhid)",
        }
      : null;
    const devices: SpeechMikeDeviceEntry[] = [];
    const hid = this.hid();
    if (hid) {
      for (const device of await hid.getDevices()) {
        const collections = device.collections.length > 0 ? device.collections : [{ usagePage: 0, usage: 0 }];
        for (const { usagePage = 0, usage = 0 } of collections) {
          const kind = classifyHidCollection({ vendorId: device.vendorId, productId: device.productId, usagePage, usage });
          devices.push({
            vendorId: device.vendorId,
            productId: device.productId,
            usagePage,
            usage,
            product: device.productName || null,
            supported: kind === "ok",
            reason: speechMikeReasonText(kind),
          });
        }
      }
    }
    return {
      status: opened ? "connected" : "none",
      devices,
      opened,
      listening: opened ? [opened] : [],
      reportsReceived: this.reportsReceived,
      lastReportHex: this.lastReportHex,
      lastReportSource: this.lastReportHex === null ? null : SOURCE_TEXT,
      lastSwitch: null,
    };
  }

  onButton(listener: Parameters<AdapterListeners["onButton"]>[0]): () => void {
    return this.listeners.onButton(listener);
  }

  onDetectionChange(listener: Parameters<AdapterListeners["onDetectionChange"]>[0]): () => void {
    return this.listeners.onDetectionChange(listener);
  }

  private readonly onConnect = (event: Event) => {
    const { device } = event as HidConnectionEventLike;
    if (!this.device && isSupportedSpeechMike(device.vendorId, device.productId)) void this.attach(device);
  };

  private readonly onDisconnect = (event: Event) => {
    if ((event as HidConnectionEventLike).device === this.device) void this.detach();
  };

  private readonly onInput = (event: Event) => {
    if (!this.device) return;
    const { data } = event as HidInputReportEventLike;
    const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    this.reportsReceived += 1;
    this.lastReportHex = reportHex(bytes);
    console.debug("[speechmike] report brut", this.lastReportHex);
    const product = getSpeechMikeProduct(this.device.productId);
    const buttons = product && decodeSpeechMikeButtons(product, bytes);
    if (!buttons) return;
    const events = diffSpeechMikeButtons(this.held, buttons);
    this.held = buttons;
    this.listeners.emitButtons(events);
  };

  private async attach(device: HidDeviceLike): Promise<void> {
    try {
      if (!device.opened) await device.open();
    } catch (error) {
      console.error("[speechmike] ouverture du dictaphone échouée", error);
      return;
    }
    this.device = device;
    this.held = [];
    this.info = {
      vendorId: device.vendorId,
      productId: device.productId,
      model: speechMikeModelName(device.productId),
      transport: "webhid",
    };
    device.addEventListener("inputreport", this.onInput);
    this.listeners.emitDetection(this.getDetection());
  }

  private async detach(): Promise<void> {
    const device = this.device;
    if (!device) return;
    // As on the desktop: a button held as the device goes is let go.
    const held = this.held;
    this.device = null;
    this.info = null;
    this.held = [];
    device.removeEventListener("inputreport", this.onInput);
    this.listeners.emitButtons(diffSpeechMikeButtons(held, []));
    this.listeners.emitDetection(this.getDetection());
    if (device.opened) await device.close().catch(() => undefined);
  }
}
