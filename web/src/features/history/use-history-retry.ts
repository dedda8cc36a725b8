import { useKeptAudioRetry } from "@/features/recognition";
export { KeptAudioRetryFailure } from "@/features/recognition";
import { historyKeptAudioDeps } from "./data-moves";
import { invalidateHistoryEntry } from "./entry-cache";
import type { HistoryEntry } from "./entry";

/**
 * The retry of a record's kept audio, wired to the history: the retried
 * record is read again and every history list reloads. Called with
 * `announceFailure: false`, it throws a KeptAudioRetryFailure for the caller
 * to word instead of showing it.
 */
export function useHistoryRetry(bumpHistoryVersion?: () => void) {
  return useKeptAudioRetry<HistoryEntry>({ deps: historyKeptAudioDeps, invalidateEntry: invalidateHistoryEntry, bumpHistoryVersion });
}
