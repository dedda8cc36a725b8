// Audio capture and recognition: the capture front (native on the desktop,
// the browser elsewhere), the audio helpers, the recognition WebSocket client
// and the retry of kept audio.
import { setDefaultRecognitionEnvironment } from "./recognition-client";
import { sessionRecognitionEnvironment } from "./session-environment";

setDefaultRecognitionEnvironment(sessionRecognitionEnvironment);

export {
  VoiceRecognitionClient,
  setDefaultRecognitionEnvironment,
  WS_CONNECT_TIMEOUT_MS,
  WS_CONNECT_RETRY_DELAYS_MS,
  WS_RECONNECT_BACKOFF_MS,
  WS_RECONNECT_BUDGET_MS,
  RESUME_ACK_TIMEOUT_MS,
  MAX_UNACKED_AUDIO_BYTES,
  ACK_STALL_MS,
  ACK_WATCHDOG_INTERVAL_MS,
  DRAIN_TIMEOUT_MS,
  TRANSCRIPTION_IDLE_TIMEOUT_MS,
  TRANSCRIPTION_MAX_MS,
  RESUME_FATAL_ERROR_CODES,
  type RecognitionPhase,
  type RecognitionMode,
  type RecognitionCallbacks,
  type RecognitionConnectOptions,
  type RecognitionEnvironment,
  type RecognitionSocket,
  type ConnectionStatus,
  type PeerPresence,
  type PeerEvent,
  type SessionSuperseded,
} from "./recognition-client";
export { recognitionSocketUrl, sessionRecognitionEnvironment, RECOGNITION_SOCKET_PATH } from "./session-environment";
export {
  RECOGNITION_TEXTS,
  wsCloseMessage,
  ResumeRejectedError,
  ReconnectCancelledError,
  AudioExpiredError,
} from "./texts";
export {
  TARGET_SAMPLE_RATE,
  encodeWavPcm16,
  arrayBufferToBase64,
  base64ToArrayBuffer,
  computeAudioLevel,
  normalizeNativeLevelPayload,
  type NativeLevel,
} from "./audio-codec";
export { createResampler, designLowPassKernel, RESAMPLER_TAPS, RESAMPLER_CUTOFF_RATIO, type Resampler } from "./resampler";
export { AudioCapture } from "./audio-capture";
export { NativeAudioCapture, deviceNameFor, DEFAULT_CAPTURE_OWNER, type NativeCaptureOptions } from "./native-capture";
export {
  BrowserAudioCapture,
  createBrowserAudioCapture,
  openMicrophoneStream,
  captureSystemAudioStream,
  describeTrack,
  PCM_RECORDER_WORKLET_URL,
  MICROPHONE_CONSTRAINTS,
} from "./browser-capture";
export {
  SYSTEM_AUDIO_UNAVAILABLE,
  isPermissionDeniedError,
  type AudioCaptureBackend,
  type AudioDataCallback,
  type AudioLevelCallback,
  type AudioErrorCallback,
} from "./capture-types";
export { useAudioInputDevices, type AudioInputDevice, type AudioInputDevicesState } from "./use-audio-input-devices";
export {
  isAudioExpiredError,
  retryKeptAudioTranscription,
  ambientTranscriptFromKeptAudio,
  retryOverFreshSocket,
  useKeptAudioRetry,
  HISTORY_RETRY_POLL_DELAYS_MS,
  type KeptAudioEntry,
  type KeptAudioDeps,
  type KeptAudioRetryOptions,
} from "./kept-audio";
