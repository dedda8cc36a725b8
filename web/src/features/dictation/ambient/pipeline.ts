// The steps of an ambient consultation, from the open microphone to the saved
// observation. Each takes the consultation's own capture, client, observation
// service and history, so that the history can regenerate from a kept
// recording with instances of its own.
import type { HistoryApi } from "@/features/history";
import { AudioCapture, isAudioExpiredError, VoiceRecognitionClient, type ConnectionStatus } from "@/features/recognition";
import { AmbientObservationService, type ObservationTemplate } from "../ai/observation-service";
import { EmptyObservationError, isAssistantOutputRejected } from "../ai/guard";

export const AMBIENT_MODE = "ambient_transcription";
/** The capture owner of the consultation: it runs beside the classic dictation's. */
export const AMBIENT_CAPTURE_OWNER = "ambient";
/** A failed transcription at finish is asked again from the server's recording after these waits. */
export const AMBIENT_TRANSCRIPTION_RETRY_DELAYS_MS = [400, 1200] as const;
export const KEPT_AUDIO_EMPTY_TEXT = "Aucun texte n’a pu être transcrit à partir de l’audio.";

export const PERSIST_LABELS = {
  finish: "[tolvek] persistance observation ambiante échouée",
  retry: "[tolvek] persistance observation (retry cache) échouée",
  regenerate: "[tolvek] mise à jour historique ambiante échouée",
  keptAudio: "[tolvek] persistance observation (audio conservé) échouée",
  refine: "[tolvek] persistance affinage ambiante échouée",
} as const;

export interface AmbientDeps {
  audioCapture: Pick<AudioCapture, "start" | "stop" | "onAudioData" | "onAudioLevel" | "onError" | "onWarning">;
  voiceRecognition: Pick<
    VoiceRecognitionClient,
    | "connect"
    | "startRecording"
    | "sendAudio"
    | "finishAndTranscribe"
    | "retryTranscription"
    | "discardRecording"
    | "disconnect"
    | "getRecordingSessionId"
    | "getLastDictationRecordId"
  >;
  observation: Pick<AmbientObservationService, "generateObservation" | "refineObservation">;
  history: Pick<HistoryApi, "update">;
  /** The waits between transcription attempts; tests pass their own clock. */
  wait?: (ms: number) => Promise<void>;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface TextShortcutHint {
  trigger: string;
  expansion: string;
}

export interface StartListeningOptions {
  language: string;
  deviceId: string | null;
  captureSystemAudio: boolean;
  onAudioLevel(level: number, detail?: { mic: number; system: number }): void;
  onError(error: Error): void;
  onConnectionStatus(status: ConnectionStatus): void;
  onWarning(error: Error): void;
  onRecordingLimit(error: Error): void;
  onRecordingSession(id: string | null): void;
  onPartial?(text: string): void;
  /** Throws when the start is no longer wanted; asked before each step that records. */
  stillWanted?(): void;
}

export async function startAmbientListening(deps: AmbientDeps, options: StartListeningOptions): Promise<void> {
  const { audioCapture: capture, voiceRecognition: client } = deps;
  const stillWanted = options.stillWanted ?? (() => undefined);
  await client.connect({
    onPartial: options.onPartial,
    onError: options.onError,
    onConnectionStatus: options.onConnectionStatus,
    onWarning: options.onWarning,
    onRecordingLimit: options.onRecordingLimit,
  });
  stillWanted();
  await client.startRecording(options.language);
  stillWanted();
  options.onRecordingSession(client.getRecordingSessionId());
  capture.onAudioData((wav) => client.sendAudio(wav));
  capture.onAudioLevel(options.onAudioLevel);
  capture.onError(options.onError);
  capture.onWarning(options.onWarning);
  await capture.start(options.deviceId, options.captureSystemAudio);
}

export async function restartAmbientCapture(
  deps: AmbientDeps,
  { deviceId, captureSystemAudio }: { deviceId: string | null; captureSystemAudio: boolean },
): Promise<void> {
  await deps.audioCapture.start(deviceId, captureSystemAudio);
}

export interface GenerationOptions {
  model: ObservationTemplate;
  textShortcuts: TextShortcutHint[];
  language: string | null;
  durationSec: number;
  onPersistError?(error: unknown): void;
}

/** Drafts the observation and saves it as the record's final text; a failed save keeps the observation. */
type GenerationDeps = Pick<AmbientDeps, "observation" | "history">;

async function generateAndSave(
  deps: GenerationDeps,
  transcript: string,
  recordId: string | null,
  options: GenerationOptions,
  label: string,
): Promise<string> {
  let observationText: string;
  try {
    ({ observationText } = await deps.observation.generateObservation({
      transcript,
      model: options.model,
      textShortcuts: options.textShortcuts,
      language: options.language,
      durationSec: options.durationSec,
      dictationRecordId: recordId,
    }));
  } catch (error) {
    // An empty answer is no refusal of the guard: the physician is told nothing was drafted.
    if (isAssistantOutputRejected(error) && error.reason === "empty_output") throw new EmptyObservationError();
    throw error;
  }
  observationText = observationText.trim();
  if (observationText === "") throw new EmptyObservationError();
  if (recordId) {
    try {
      await deps.history.update(recordId, { finalText: observationText, mode: AMBIENT_MODE });
    } catch (error) {
      console.warn(label, error);
      options.onPersistError?.(error);
    }
  }
  return observationText;
}

const isNoSoundFailure = (error: unknown) => error instanceof Error && error.message.includes("Aucun son n’a été transmis");

async function transcribeAtFinish(deps: AmbientDeps, recordingSessionId: string | null): Promise<string> {
  const client = deps.voiceRecognition;
  const wait = deps.wait ?? sleep;
  try {
    return await client.finishAndTranscribe(AMBIENT_MODE);
  } catch (error) {
    if (isNoSoundFailure(error)) throw error;
    let last = error;
    for (const delay of AMBIENT_TRANSCRIPTION_RETRY_DELAYS_MS) {
      await wait(delay);
      try {
        return await client.retryTranscription(AMBIENT_MODE, recordingSessionId ?? client.getRecordingSessionId() ?? undefined);
      } catch (again) {
        last = again;
      }
    }
    throw last;
  }
}

export interface AmbientResult {
  rawTranscript: string;
  observationText: string;
  recordId: string | null;
}

export interface TranscribedGenerationOptions extends GenerationOptions {
  recordingSessionId: string | null;
  onTranscript?(text: string): void;
}

export async function finishAmbientConsultation(deps: AmbientDeps, options: TranscribedGenerationOptions): Promise<AmbientResult> {
  await deps.audioCapture.stop();
  const rawTranscript = await transcribeAtFinish(deps, options.recordingSessionId);
  options.onTranscript?.(rawTranscript);
  const recordId = deps.voiceRecognition.getLastDictationRecordId();
  const observationText = await generateAndSave(deps, rawTranscript, recordId, options, PERSIST_LABELS.finish);
  return { rawTranscript, observationText, recordId };
}

export async function retryAmbientFromSession(
  deps: AmbientDeps,
  options: TranscribedGenerationOptions & { recordingSessionId: string },
): Promise<AmbientResult> {
  const rawTranscript = await deps.voiceRecognition.retryTranscription(AMBIENT_MODE, options.recordingSessionId);
  options.onTranscript?.(rawTranscript);
  const recordId = deps.voiceRecognition.getLastDictationRecordId();
  const observationText = await generateAndSave(deps, rawTranscript, recordId, options, PERSIST_LABELS.retry);
  return { rawTranscript, observationText, recordId };
}

export async function regenerateFromTranscript(
  deps: GenerationDeps,
  options: GenerationOptions & { rawTranscript: string; recordId: string | null },
): Promise<string> {
  return generateAndSave(deps, options.rawTranscript, options.recordId, options, PERSIST_LABELS.regenerate);
}

export type KeptAudioSource = "audio" | "transcript-fallback";

export async function regenerateFromKeptAudio(
  deps: GenerationDeps,
  options: GenerationOptions & {
    recordId: string;
    fallbackTranscript: string;
    transcribeKeptAudio(recordId: string): Promise<string>;
    onTranscript?(text: string, source: KeptAudioSource): void;
  },
): Promise<AmbientResult & { source: KeptAudioSource }> {
  let rawTranscript: string;
  let source: KeptAudioSource = "audio";
  try {
    rawTranscript = (await options.transcribeKeptAudio(options.recordId)).trim();
  } catch (error) {
    if (!isAudioExpiredError(error) || options.fallbackTranscript.trim() === "") throw error;
    rawTranscript = options.fallbackTranscript.trim();
    source = "transcript-fallback";
  }
  if (rawTranscript === "") throw new Error(KEPT_AUDIO_EMPTY_TEXT);
  options.onTranscript?.(rawTranscript, source);
  const observationText = await generateAndSave(deps, rawTranscript, options.recordId, options, PERSIST_LABELS.keptAudio);
  return { rawTranscript, observationText, recordId: options.recordId, source };
}

/**
 * Applies an instruction to the observation and saves what changed. Answers
 * the new text, or "" when the assistant changed nothing (an empty or an
 * identical answer): there is then nothing to copy or to save.
 */
export async function refineAndPersistObservation(
  deps: GenerationDeps,
  { observation, instruction, recordId }: { observation: string; instruction: string; recordId: string | null },
): Promise<string> {
  const refined = (await deps.observation.refineObservation(observation, instruction, recordId)).observationText.trim();
  if (refined === "" || refined === observation.trim()) return "";
  if (recordId) {
    try {
      await deps.history.update(recordId, { finalText: refined, mode: AMBIENT_MODE });
    } catch (error) {
      console.warn(PERSIST_LABELS.refine, error);
    }
  }
  return refined;
}

/** Closes the microphone and drops the server recording; neither failure matters any more. */
export async function discardAmbient(deps: AmbientDeps): Promise<void> {
  await deps.audioCapture.stop().catch(() => undefined);
  await deps.voiceRecognition.discardRecording().catch(() => undefined);
}

/** The time of a copy of the trimmed text, or null for a blank text or a clipboard that refused. */
export async function copyTextToClipboard(text: string): Promise<number | null> {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  try {
    if (!navigator.clipboard) return null;
    await navigator.clipboard.writeText(trimmed);
    return Date.now();
  } catch {
    return null;
  }
}
