// Audio capture and recognition: the capture front (native on the desktop,
// the browser elsewhere), the audio helpers, the recognition WebSocket client
// and the retry of kept audio.
import { setDefaultRecognitionEnvironment } from "./recognition-client";
import { sessionRecognitionEnvironment } from "./session-environment";

setDefaultRecognitionEnvironment(sessionRecognitionEnvironment);

export { VoiceRecognitionClient, type RecognitionMode, type ConnectionStatus } from "./recognition-client";
export { AudioCapture } from "./audio-capture";
export { createBrowserAudioCapture } from "./browser-capture";
export { SYSTEM_AUDIO_UNAVAILABLE } from "./capture-types";
export { useAudioInputDevices } from "./use-audio-input-devices";
export {
  isAudioExpiredError,
  ambientTranscriptFromKeptAudio,
  KeptAudioRetryFailure,
  retryOverFreshSocket,
  useKeptAudioRetry,
  type KeptAudioDeps,
} from "./kept-audio";
