// The main window's one microphone capture and one recognition client, and
// the two stream functions every classic dictation goes through.
import { createTextInjector } from "../injection/text-injector";
import {
  AudioCapture,
  VoiceRecognitionClient,
  type ConnectionStatus,
  type RecognitionMode,
} from "@/features/recognition";

export interface DictationStreamOptions {
  language: string;
  deviceId: string | null;
  onPartial(text: string): void;
  onAudioLevel(level: number): void;
  onError(error: Error): void;
  onConnectionStatus(status: ConnectionStatus): void;
  onWarning(error: Error): void;
  onRecordingLimit(error: Error): void;
}

type CaptureLike = Pick<AudioCapture, "start" | "stop" | "onAudioData" | "onAudioLevel" | "onError" | "onWarning">;
type ClientLike = Pick<
  VoiceRecognitionClient,
  "connect" | "startRecording" | "sendAudio" | "finishAndTranscribe" | "finishAfterError" | "discardRecording" | "disconnect" | "getLastDictationRecordId"
>;

export function createDictationStreams(capture: CaptureLike, client: ClientLike) {
  return {
    async start({ language, deviceId, onPartial, onAudioLevel, onError, onConnectionStatus, onWarning, onRecordingLimit }: DictationStreamOptions) {
      await client.connect({ onPartial, onError, onConnectionStatus, onWarning, onRecordingLimit });
      await client.startRecording(language);
      capture.onAudioData((wav) => client.sendAudio(wav));
      capture.onAudioLevel(onAudioLevel);
      capture.onError(onError);
      capture.onWarning(onWarning);
      await capture.start(deviceId);
    },
    async finish(mode: RecognitionMode = "voice_dictation"): Promise<string> {
      await capture.stop();
      return client.finishAndTranscribe(mode);
    },
    /** After an error that ended the recording: the microphone closes, and what the server holds is transcribed. */
    async finishAfterError(mode: RecognitionMode = "voice_dictation"): Promise<string> {
      await capture.stop().catch((error: unknown) => console.warn("[tolvek] arrêt du micro KO", error));
      return client.finishAfterError(mode);
    },
    async abandon(): Promise<void> {
      try {
        await capture.stop();
      } finally {
        await client.discardRecording();
      }
    },
    lastRecordId: () => client.getLastDictationRecordId(),
    disconnect: () => client.disconnect(),
  };
}

export const dictationCapture = new AudioCapture();
export const dictationRecognition = new VoiceRecognitionClient();
export const textInjector = createTextInjector();
const pageStreams = createDictationStreams(dictationCapture, dictationRecognition);

export const startDictationStream = pageStreams.start;
export const finishDictationStream = pageStreams.finish;
export const abortDictationStream = pageStreams.abandon;
export const dictationStreams = pageStreams;
