// The Philips SpeechMike in the web view: its reports, the adapters over the
// host's HID listener or WebHID, the connection store and the settings block.
export { type SpeechMikeButtonEvent } from "./reports";
export { type SpeechMikeConnectionStatus } from "./adapter";
export { speechMikeStore } from "./store";
export { getSpeechMikeAdapter } from "./get-adapter";
export { AudioDevicesSettings } from "./audio-devices-settings";
