// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { type RecognitionCallbacks } from "./recognition-client";
export { sessionRecognitionEnvironment } from "./session-environment";
export { RECOGNITION_TEXTS } from "./texts";
export { encodeWavPcm16 } from "./audio-codec";
