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

/** The microphone opened ahead of a recording: what it hears waits here until the recording exists. */
interface OpenMicrophone {
  early: ArrayBuffer[];
  capturing: Promise<void>;
  /** Set by the start: where chunks, levels and errors go from then on. */
  sink:
    | (Pick<DictationStreamOptions, "onAudioLevel" | "onError" | "onWarning" | "onSoundKept"> & {
        keep: (wav: ArrayBuffer) => void;
      })
    | null;
  heard: boolean;
  /** An error before the start, handed to it. */
  failed: Error | null;
}

export function createDictationStreams(capture: CaptureLike, client: ClientLike) {
  let microphone: OpenMicrophone | null = null;

  function openMicrophone(deviceId: string | null): OpenMicrophone {
    if (microphone) return microphone;
    const opened: OpenMicrophone = { early: [], capturing: Promise.resolve(), sink: null, heard: false, failed: null };
    capture.onAudioData((wav) => {
      if (opened.sink) opened.sink.keep(wav);
      else opened.early.push(wav);
      if (opened.heard) return;
      opened.heard = true;
      opened.sink?.onSoundKept?.();
    });
    capture.onAudioLevel((level) => opened.sink?.onAudioLevel(level));
    capture.onError((error) => {
      if (opened.sink) opened.sink.onError(error);
      else opened.failed ??= error;
    });
    capture.onWarning((error) => opened.sink?.onWarning(error));
    opened.capturing = capture.start(deviceId);
    opened.capturing.catch(() => undefined);
    microphone = opened;
    return opened;
  }

  /** Closes a microphone opened ahead; its early audio goes with it. */
  async function closeMicrophone(): Promise<void> {
    const opened = microphone;
    microphone = null;
    if (opened) opened.early.length = 0;
    await capture.stop();
  }

  return {
    /**
     * Opens the microphone now, before the dictation's slot is claimed and
     * its recording exists: a physician speaks at the press. Everything it
     * hears is kept for the start that follows; `abandon` closes it.
     */
    openAhead(deviceId: string | null): void {
      openMicrophone(deviceId);
    },
    /**
     * The microphone opens at once (unless `openAhead` did), while the link
     * and the server's recording come up. What it captures before the
     * recording exists is kept and goes out first, in order.
     */
    async start(options: DictationStreamOptions) {
      const { language, deviceId, onPartial, onError, onConnectionStatus, onWarning, onRecordingLimit } = options;
      const opened = openMicrophone(deviceId);
      const early = opened.early;
      let keep: (wav: ArrayBuffer) => void = (wav) => void early.push(wav);
      opened.sink = {
        keep: (wav) => keep(wav),
        onAudioLevel: options.onAudioLevel,
        onError,
        onWarning,
        ...(options.onSoundKept ? { onSoundKept: options.onSoundKept } : {}),
      };
      if (opened.heard) options.onSoundKept?.();
      try {
        if (opened.failed) throw opened.failed;
        await client.connect({ onPartial, onError, onConnectionStatus, onWarning, onRecordingLimit });
        // From this call on the client queues every chunk of the recording.
        const recording = client.startRecording(language);
        for (const wav of early.splice(0)) client.sendAudio(wav);
        keep = (wav) => client.sendAudio(wav);
        await Promise.all([recording, opened.capturing]);
      } catch (error) {
        if (microphone === opened) await closeMicrophone().catch(() => undefined);
        throw error;
      } finally {
        // Started or failed, the next dictation opens its own microphone.
        if (microphone === opened) microphone = null;
      }
    },
    async finish(mode: RecognitionMode = "voice_dictation"): Promise<string> {
      microphone = null;
      await capture.stop();
      return client.finishAndTranscribe(mode);
    },
    /** After an error that ended the recording: the microphone closes, and what the server holds is transcribed. */
    async finishAfterError(mode: RecognitionMode = "voice_dictation"): Promise<string> {
      microphone = null;
      await capture.stop().catch((error: unknown) => console.warn("[tolvek] arrêt du micro KO", error));
      return client.finishAfterError(mode);
    },
    async abandon(): Promise<void> {
      try {
        await closeMicrophone();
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
