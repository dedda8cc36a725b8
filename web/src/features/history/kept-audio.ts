import type { HistoryEntry } from "./entry";

// How long the backend keeps a record's audio, and what can still be done with it.

export const AUDIO_RETENTION_MS = 86_400_000;

type AudioFields = Pick<HistoryEntry, "audioUrl" | "audioExpiresAt" | "createdAt">;

/** The expiry in ms; null when there is none, NaN when it cannot be read. */
function audioExpiryMs(entry: AudioFields): number | null {
  if (!entry.audioUrl) return null;
  if (entry.audioExpiresAt) return Date.parse(entry.audioExpiresAt);
  const created = Date.parse(entry.createdAt);
  return Number.isNaN(created) ? null : created + AUDIO_RETENTION_MS;
}

const nowMs = (now: Date | number) => (typeof now === "number" ? now : now.getTime());

export function hasPlayableAudio(entry: AudioFields, now: Date | number = Date.now()): boolean {
  if (!entry.audioUrl) return false;
  const expiry = audioExpiryMs(entry);
  if (expiry === null) return true;
  if (Number.isNaN(expiry)) return false;
  return expiry > nowMs(now);
}

/** A transcription can be re-run exactly while its audio is still kept. */
export const canRetryTranscription = hasPlayableAudio;

export function audioRetentionLabel(entry: AudioFields, now: Date | number = Date.now()): string {
  const expiry = audioExpiryMs(entry);
  if (!hasPlayableAudio(entry, now) || expiry === null || Number.isNaN(expiry)) return "Audio supprimé";
  const left = expiry - nowMs(now);
  if (left <= 0) return "Audio supprimé";
  const minutes = Math.floor(left / 60_000);
  if (minutes >= 60) return `Audio supprimé dans ${Math.floor(minutes / 60)} h`;
  return `Audio supprimé dans ${Math.max(1, minutes)} min`;
}
