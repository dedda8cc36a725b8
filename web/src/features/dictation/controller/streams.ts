// The main window's one microphone capture and one recognition client, and
// the two stream functions every classic dictation goes through.
import { createTextInjector } from "../injection/text-injector";
import { AudioCapture, VoiceRecognitionClient, type ConnectionStatus, type RecognitionMode } from "@/features/recognition";

export interface DictationStreamOptions {
  language: string;
  deviceId: string | null;
  onPartial(text: string): void;
  onAudioLevel(level: number): void;
  onError(error: Error): void;
  onConnectionStatus(status: ConnectionStatus): void;
  onWarning(error: Error): void;
  onRecordingLimit(error: Error): void;
  /** The first captured audio is kept: the recording has really begun. */
  onSoundKept?(): void;
}

type CaptureLike = Pick<AudioCapture, "start" | "stop" | "onAudioData" | "onAudioLevel" | "onError" | "onWarning">;
type ClientLike = Pick<
  VoiceRecognitionClient,
  | "connect"
  | "startRecording"
  | "sendAudio"
  | "finishAndTranscribe"
  | "finishAfterError"
  | "discardRecording"
  | "disconnect"
  | "getLastDictationRecordId"
  | "lastTranscriptionIncomplete"
>;

export function createDictationStreams(capture: CaptureLike, client: ClientLike) {
  return {
    /**
     * The microphone opens at once, while the link and the server's recording
     * come up: a physician speaks at the press. What it captures before the
     * recording exists is kept and goes out first, in order.
     */
    async start(options: DictationStreamOptions) {
      const { language, deviceId, onPartial, onAudioLevel, onError, onConnectionStatus, onWarning, onRecordingLimit } = options;
      const early: ArrayBuffer[] = [];
      let keep: (wav: ArrayBuffer) => void = (wav) => void early.push(wav);
      let firstKept = true;
      capture.onAudioData((wav) => {
        keep(wav);
        if (firstKept) {
          firstKept = false;
          options.onSoundKept?.();
        }
      });
      capture.onAudioLevel(onAudioLevel);
      capture.onError(onError);
      capture.onWarning(onWarning);
      const capturing = capture.start(deviceId);
      capturing.catch(() => undefined);
      try {
        await client.connect({ onPartial, onError, onConnectionStatus, onWarning, onRecordingLimit });
        // From this call on the client queues every chunk of the recording.
        const recording = client.startRecording(language);
        for (const wav of early.splice(0)) client.sendAudio(wav);
        keep = (wav) => client.sendAudio(wav);
        await Promise.all([recording, capturing]);
      } catch (error) {
        early.length = 0;
        await capture.stop().catch(() => undefined);
        throw error;
      }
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
    lastTranscriptIncomplete: () => client.lastTranscriptionIncomplete(),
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
