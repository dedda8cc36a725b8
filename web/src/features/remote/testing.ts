// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { subscribeDataEvents } from "./data-events";
export { REMOTE_AUDIO_SOURCE_KEY } from "./remote-actions";
export { REMOTE_PAIRING_KEY } from "./phone-pairing";
