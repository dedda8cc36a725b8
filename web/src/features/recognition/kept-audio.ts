// Re-running a transcription from the audio the backend keeps: through the
// history endpoint, or over a fresh recognition socket where that endpoint is
// missing. The history record shape is the part of the history's entry that
// a retry needs.
import { useCallback, useRef, useState } from "react";
import { errorTextForUser, isApiError } from "@/shared/session";
import { toast } from "@/shared/ui";
import { VoiceRecognitionClient, type RecognitionMode } from "./recognition-client";
import { AudioExpiredError, RECOGNITION_TEXTS as T } from "./texts";

export const HISTORY_RETRY_POLL_DELAYS_MS = [800, 1600, 2400, 3200, 4000, 5000, 5000, 5000, 5000, 5000] as const;

export interface KeptAudioEntry {
  id: string;
  mode: RecognitionMode;
  status: "success" | "failed";
  finalText: string;
  rawTranscript: string;
  recordingSessionId: string | null;
}

export interface KeptAudioDeps<E extends KeptAudioEntry = KeptAudioEntry> {
  /** Whether the record's audio can still be re-transcribed. */
  canRetry(entry: E): boolean;
  retry(id: string, mode: RecognitionMode): Promise<unknown>;
  getEntry(id: string): Promise<E>;
  retryViaWs(mode: RecognitionMode, recordingSessionId: string): Promise<string>;
  sleep?(ms: number): Promise<void>;
}

export function isAudioExpiredError(error: unknown): boolean {
  if (error instanceof AudioExpiredError || (error instanceof Error && error.name === "AudioExpiredError")) return true;
  return isApiError(error) && (error.status === 410 || error.message.includes("AUDIO_EXPIRED"));
}

/** Re-runs a kept recording over a fresh client, which is always let go afterwards. */
export async function retryOverFreshSocket(mode: RecognitionMode, recordingSessionId: string): Promise<string> {
  const client = new VoiceRecognitionClient();
  try {
    await client.connect();
    return await client.retryTranscription(mode, recordingSessionId);
  } finally {
    client.disconnect();
  }
}

const blank = (text: string) => text.trim() === "";

function changed(before: KeptAudioEntry, after: KeptAudioEntry): boolean {
  if (before.status === "failed" && after.status === "success") return true;
  if (!blank(after.finalText) && after.finalText !== before.finalText) return true;
  return !blank(after.rawTranscript) && after.rawTranscript !== before.rawTranscript;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function retryKeptAudioTranscription<E extends KeptAudioEntry>(entry: E, deps: KeptAudioDeps<E>): Promise<E> {
  if (!deps.canRetry(entry)) throw new AudioExpiredError();
  const sleep = deps.sleep ?? wait;
  try {
    await deps.retry(entry.id, entry.mode);
  } catch (error) {
    if (isAudioExpiredError(error)) throw new AudioExpiredError();
    if (!isApiError(error) || (error.status !== 404 && error.status !== 501)) throw error;
    if (!entry.recordingSessionId) throw new Error(T.keptAudioNoSession, { cause: error });
    await deps.retryViaWs(entry.mode === "ambient_transcription" ? "ambient_transcription" : "voice_dictation", entry.recordingSessionId);
    return deps.getEntry(entry.id);
  }
  let latest = await deps.getEntry(entry.id);
  for (const delay of HISTORY_RETRY_POLL_DELAYS_MS) {
    if (changed(entry, latest)) return latest;
    await sleep(delay);
    latest = await deps.getEntry(entry.id);
  }
  return latest;
}

export async function ambientTranscriptFromKeptAudio<E extends KeptAudioEntry>(entry: E, deps: KeptAudioDeps<E>): Promise<string> {
  const result = await retryKeptAudioTranscription({ ...entry, mode: "ambient_transcription" }, deps);
  const text = result.rawTranscript.trim() || result.finalText.trim();
  if (!text) throw new Error(T.keptAudioEmpty);
  return text;
}

/** The history's hooks into the hook: its cache, its version counter and its data access. */
export interface KeptAudioRetryOptions<E extends KeptAudioEntry> {
  deps: KeptAudioDeps<E>;
  invalidateEntry?(id: string): void;
  bumpHistoryVersion?(): void;
}

/** A retry that gave no text, worded as the user is told about it. */
export class KeptAudioRetryFailure extends Error {
  readonly title: string;

  constructor(title: string, description: string) {
    super(description);
    this.name = "KeptAudioRetryFailure";
    this.title = title;
  }
}

export const RETRY_FAILED_TITLE = "La relance n’a pas abouti";
export const AUDIO_EXPIRED_TEXT = "Le cache a expiré. Relancer la transcription n’est plus possible.";

export interface KeptAudioRetryCall {
  /**
   * False when the caller tells the user itself: a failure is then thrown as
   * a KeptAudioRetryFailure instead of being shown.
   */
  announceFailure?: boolean;
}

export function useKeptAudioRetry<E extends KeptAudioEntry>(options: KeptAudioRetryOptions<E>) {
  const [retryingId, setRetryingId] = useState<string | null>(null);
  const [retryError, setRetryError] = useState<string | null>(null);
  const [recovered, setRecovered] = useState(false);
  const busy = useRef(false);
  const latest = useRef(options);
  latest.current = options;

  const retry = useCallback(async (entry: E, { announceFailure = true }: KeptAudioRetryCall = {}): Promise<E | null> => {
    if (busy.current) return null;
    busy.current = true;
    const { deps, invalidateEntry, bumpHistoryVersion } = latest.current;
    setRetryingId(entry.id);
    setRetryError(null);
    setRecovered(false);
    const fail = (failure: KeptAudioRetryFailure) => {
      if (!announceFailure) throw failure;
      toast({ title: failure.title, description: failure.message, variant: "destructive" });
    };
    try {
      let result: E;
      try {
        result = await retryKeptAudioTranscription(entry, deps);
      } catch (error) {
        if (isAudioExpiredError(error)) {
          setRetryError(T.audioExpired);
          invalidateEntry?.(entry.id);
          bumpHistoryVersion?.();
          fail(new KeptAudioRetryFailure(T.audioExpired, AUDIO_EXPIRED_TEXT));
          return null;
        }
        const message = errorTextForUser(error, T.keptAudioTimeout);
        setRetryError(message);
        fail(new KeptAudioRetryFailure(RETRY_FAILED_TITLE, message));
        return null;
      }
      if (result.status === "failed" && blank(result.finalText) && blank(result.rawTranscript)) {
        setRetryError(T.keptAudioTimeout);
        fail(new KeptAudioRetryFailure(RETRY_FAILED_TITLE, T.keptAudioTimeout));
        return result;
      }
      setRecovered(result.status === "success");
      invalidateEntry?.(entry.id);
      bumpHistoryVersion?.();
      toast({ title: "Texte récupéré", description: "Transcription relancée — le texte est enregistré dans l’historique." });
      return result;
    } finally {
      busy.current = false;
      setRetryingId(null);
    }
  }, []);

  const reset = useCallback(() => {
    setRetryError(null);
    setRecovered(false);
    setRetryingId(null);
  }, []);

  return { retry, retrying: retryingId !== null, retryingId, retryError, recovered, reset };
}
