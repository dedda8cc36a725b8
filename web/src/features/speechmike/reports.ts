// What the web side knows of the SpeechMike's reports: the button word of an
// input report, the LED and mode-switch output reports, and how a HID
// collection is classified for the diagnostics. The native listener forwards
// reports untouched, so this is the only place that reads their bytes.

export const PHILIPS_VENDOR_ID = 0x0911;
export const SPEECHMIKE_USAGE_PAGE = 0xffa0;
export const SPEECHMIKE_USAGE = 1;
export const BROWSER_MODE_PRODUCT_ID = 0x0fa0;

const BUTTON_REPORT_MARKER = 0x80;
const LED_REPORT_ID = 2;
// The recording light's code sits two bits up in its byte.
const LED_RECORD_VALUE = 3 << 2;
const LED_BYTE_INDEX = 6;
const MODE_REPORT_ID = 0x0d;
const REPORT_LENGTH = 9;

export const SPEECHMIKE_MODES = Object.freeze({
  hid: 0,
  keyboard: 1,
  browser: 2,
  windowsSr: 3,
  dragonMac: 4,
  dragonWin: 5,
} as const);

export type SpeechMikeMode = (typeof SPEECHMIKE_MODES)[keyof typeof SPEECHMIKE_MODES];

/** In this order pressed buttons are listed. */
export const SPEECHMIKE_BUTTON_BITS = Object.freeze({
  record: 0x0100,
  stop: 0x0200,
  play: 0x0400,
  forward: 0x0800,
  rewind: 0x1000,
  eol: 0x2000,
  insert: 0x4000,
  instruction: 0x8000,
  command: 0x0020,
  f1: 0x0002,
  f2: 0x0004,
  f3: 0x0008,
  f4: 0x0010,
} as const);

export type SpeechMikeButton = keyof typeof SPEECHMIKE_BUTTON_BITS;
export type SpeechMikeButtonBits = Readonly<Record<SpeechMikeButton, number>>;

export interface SpeechMikeProduct {
  name: string;
  buttons: SpeechMikeButtonBits;
}

export const SPEECHMIKE_PRODUCTS: Readonly<Record<number, SpeechMikeProduct>> = Object.freeze({
  3100: { name: "SpeechMike III / Premium (filaire)", buttons: SPEECHMIKE_BUTTON_BITS },
  3101: { name: "SpeechMike Premium Air", buttons: SPEECHMIKE_BUTTON_BITS },
  3102: { name: "SpeechOne / SpeechMike Ambient", buttons: SPEECHMIKE_BUTTON_BITS },
  4000: { name: "SpeechMike (mode Navigateur/Gamepad)", buttons: SPEECHMIKE_BUTTON_BITS },
});

export const SUPPORTED_PRODUCT_IDS: readonly number[] = Object.keys(SPEECHMIKE_PRODUCTS).map(Number);

export interface SpeechMikeButtonEvent {
  button: SpeechMikeButton;
  pressed: boolean;
}

export type ReportInput = Uint8Array | DataView | readonly number[];

export function toReportBytes(report: ReportInput): Uint8Array {
  if (report instanceof Uint8Array) return report;
  if (report instanceof DataView) return new Uint8Array(report.buffer, report.byteOffset, report.byteLength);
  return Uint8Array.from(report);
}

export function getSpeechMikeProduct(productId: number): SpeechMikeProduct | undefined {
  return Object.hasOwn(SPEECHMIKE_PRODUCTS, productId) ? SPEECHMIKE_PRODUCTS[productId] : undefined;
}

/** "0x" and four lower-case hexadecimal digits. */
export function formatHex16(value: number): string {
  return `0x${(value & 0xffff).toString(16).padStart(4, "0")}`;
}

export function speechMikeModelName(productId: number): string {
  return getSpeechMikeProduct(productId)?.name ?? `Dictaphone Philips (${formatHex16(productId)})`;
}

export function isSupportedSpeechMike(vendorId: number, productId: number): boolean {
  return vendorId === PHILIPS_VENDOR_ID && getSpeechMikeProduct(productId) !== undefined;
}

export type HidCollectionClass = "ok" | "secondary-collection" | "wrong-mode" | "not-philips";

export interface HidCollection {
  vendorId: number;
  productId: number;
  usagePage?: number;
  usage?: number;
}

export function classifyHidCollection({ vendorId, productId, usagePage = 0, usage = 0 }: HidCollection): HidCollectionClass {
  if (vendorId !== PHILIPS_VENDOR_ID) return "not-philips";
  if (getSpeechMikeProduct(productId) === undefined) return "wrong-mode";
  if ((usagePage === 0 && usage === 0) || (usagePage === SPEECHMIKE_USAGE_PAGE && usage === SPEECHMIKE_USAGE)) return "ok";
  return "secondary-collection";
}

const REASON_TEXTS: Readonly<Record<HidCollectionClass, string>> = {
  ok: "Compatible (collection HID vendeur)",
  "secondary-collection": "Collection HID secondaire (gamepad/pédale) — ignorée",
  "wrong-mode": "Philips en mode non géré (clavier ?) — passer en mode Event/HID",
  "not-philips": "Périphérique non-Philips",
};

export function speechMikeReasonText(kind: HidCollectionClass): string {
  return REASON_TEXTS[kind];
}

/**
 * The buttons held in a button report, or undefined for any other report.
 * The marker is at index 0 when the report comes without its id byte, at 1
 * behind one.
 */
export function decodeSpeechMikeButtons(product: SpeechMikeProduct, report: ReportInput): SpeechMikeButton[] | undefined {
  const bytes = toReportBytes(report);
  const marker = bytes[0] === BUTTON_REPORT_MARKER ? 0 : bytes[1] === BUTTON_REPORT_MARKER ? 1 : -1;
  if (marker < 0 || marker + 8 >= bytes.length) return undefined;
  const word = bytes[marker + 7] | (bytes[marker + 8] << 8);
  return (Object.keys(SPEECHMIKE_BUTTON_BITS) as SpeechMikeButton[]).filter((button) => (word & product.buttons[button]) !== 0);
}

/** Presses first (in `current`'s order), then releases (in `previous`'s order). */
export function diffSpeechMikeButtons(
  previous: readonly SpeechMikeButton[],
  current: readonly SpeechMikeButton[],
): SpeechMikeButtonEvent[] {
  return [
    ...current.filter((button) => !previous.includes(button)).map((button) => ({ button, pressed: true })),
    ...previous.filter((button) => !current.includes(button)).map((button) => ({ button, pressed: false })),
  ];
}

export type SpeechMikeLedState = "record" | "off";

export function buildLedReport(state: SpeechMikeLedState): Uint8Array {
  const report = new Uint8Array(REPORT_LENGTH);
  report[0] = LED_REPORT_ID;
  if (state === "record") report[LED_BYTE_INDEX] = LED_RECORD_VALUE;
  return report;
}

export function buildModeSwitchReport(mode: SpeechMikeMode = SPEECHMIKE_MODES.hid): Uint8Array {
  const report = new Uint8Array(REPORT_LENGTH);
  report[0] = MODE_REPORT_ID;
  report[REPORT_LENGTH - 1] = mode;
  return report;
}

/** Two lower-case hexadecimal digits per byte, separated by spaces. */
export function reportHex(bytes: Uint8Array | readonly number[]): string {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join(" ");
}

export interface WebHidFilter {
  vendorId: number;
  productId: number;
  usagePage: number;
  usage: number;
}

export const WEBHID_FILTERS: readonly WebHidFilter[] = SUPPORTED_PRODUCT_IDS.map((productId) => ({
  vendorId: PHILIPS_VENDOR_ID,
  productId,
  usagePage: SPEECHMIKE_USAGE_PAGE,
  usage: SPEECHMIKE_USAGE,
}));
