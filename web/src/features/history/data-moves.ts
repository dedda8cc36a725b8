import { registerSessionParticipant } from "@/shared/session";
import { retryOverFreshSocket, type KeptAudioDeps } from "@/features/recognition";
import { clearHistoryEntryCache } from "./entry-cache";
import type { HistoryEntry } from "./entry";
import { fetchHistoryEntry, historyApi } from "./history-api";
import { canRetryTranscription } from "./kept-audio";
import { flushPendingHistoryLinks } from "./links";

/** What the retry of kept audio needs of the history; it polls the record past the cache. */
export const historyKeptAudioDeps: KeptAudioDeps<HistoryEntry> = {
  canRetry: (entry) => canRetryTranscription(entry),
  retry: (id, mode) => historyApi.retry(id, mode),
  getEntry: fetchHistoryEntry,
  retryViaWs: retryOverFreshSocket,
};

let registered = false;

/** Forgets the cached records of the account that leaves, and sends its waiting links when it is back. */
export function registerHistoryFeature(): void {
  if (registered) return;
  registered = true;
  registerSessionParticipant({
    name: "historique",
    clearMemory: clearHistoryEntryCache,
    afterRestore: () => flushPendingHistoryLinks(),
  });
}
