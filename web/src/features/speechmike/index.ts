// The Philips SpeechMike in the web view: its reports, the adapters over the
// host's HID listener or WebHID, the connection store and the settings block.
export {
  PHILIPS_VENDOR_ID,
  BROWSER_MODE_PRODUCT_ID,
  SPEECHMIKE_MODES,
  SPEECHMIKE_BUTTON_BITS,
  SPEECHMIKE_PRODUCTS,
  SUPPORTED_PRODUCT_IDS,
  WEBHID_FILTERS,
  toReportBytes,
  getSpeechMikeProduct,
  formatHex16,
  speechMikeModelName,
  isSupportedSpeechMike,
  classifyHidCollection,
  speechMikeReasonText,
  decodeSpeechMikeButtons,
  diffSpeechMikeButtons,
  buildLedReport,
  buildModeSwitchReport,
  reportHex,
  type SpeechMikeMode,
  type SpeechMikeButton,
  type SpeechMikeButtonEvent,
  type SpeechMikeProduct,
  type SpeechMikeLedState,
  type HidCollection,
  type HidCollectionClass,
  type ReportInput,
} from "./reports";
export {
  NO_SPEECHMIKE_DETECTION,
  EMPTY_SPEECHMIKE_DIAGNOSTICS,
  type SpeechMikeAdapter,
  type SpeechMikeConnectionStatus,
  type SpeechMikeDetection,
  type SpeechMikeDeviceInfo,
  type SpeechMikeDiagnostics,
  type SpeechMikeDeviceEntry,
  type SpeechMikeStartOptions,
  type SpeechMikeTransport,
  type HidInterfaceEntry,
} from "./adapter";
export { NativeSpeechMikeAdapter, SPEECHMIKE_CONNECTION_EVENT, SPEECHMIKE_INPUT_EVENT, type NativeSpeechMikeStatus } from "./native-adapter";
export { WebHidSpeechMikeAdapter } from "./webhid-adapter";
export { speechMikeStore, type SpeechMikeStoreState } from "./store";
export { createSpeechMikeAdapter, getSpeechMikeAdapter, isSpeechMikeSupported } from "./get-adapter";
export {
  SPEECHMIKE_BUTTON_LABELS,
  SPEECHMIKE_ACTION_LABELS,
  speechMikeButtonAction,
  diagnosticText,
  type SpeechMikeButtonAction,
} from "./diagnostics-text";
export { AudioDevicesSettings, type AudioDevicesSettingsProps } from "./audio-devices-settings";
