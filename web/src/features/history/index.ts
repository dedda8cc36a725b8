// History records: their client form, the one access to the backend's
// records, the kept-audio rules, the record cache and the links between
// records and documents.
import { registerHistoryFeature } from "./data-moves";

registerHistoryFeature();

export {
  toHistoryEntry,
  resolveAudioUrl,
  formatHistoryDate,
  isRecordMode,
  RECORD_MODES,
  HISTORY_PAGE_SIZE,
  HISTORY_MODE_LABELS,
  SOURCE_DEVICE_LABELS,
  type HistoryEntry,
  type HistoryListResult,
  type HistoryStatus,
  type SourceDevice,
  type ServerHistoryRecord,
} from "./entry";
export { AUDIO_RETENTION_MS, hasPlayableAudio, canRetryTranscription, audioRetentionLabel } from "./kept-audio";
export { invalidateHistoryEntry, clearHistoryEntryCache, watchHistoryEntry, HISTORY_ENTRY_CACHE_MS } from "./entry-cache";
export { useHistoryEntry, ENTRY_NOT_FOUND, type HistoryEntryState } from "./use-history-entry";
export { HistoryAudioPlayer, type HistoryAudioPlayerProps } from "./audio-player";
export { waveValues, fnv1a32, formatPlayerTime, WAVE_BAR_COUNT } from "./audio-wave";
export {
  historyApi,
  fetchHistoryEntry,
  linkRecordToDocument,
  fetchDocumentRecordings,
  HISTORY_PATH,
  INVALID_RECORD_ANSWER,
  type HistoryApi,
  type HistoryFilter,
  type RetryAnswer,
} from "./history-api";
export {
  historyLinkFor,
  documentHistoryLinks,
  clearHistoryLinkKeys,
  collapseSummary,
  LINK_SUMMARY_MAX,
  type HistoryDocumentLink,
} from "./link-storage";
export { HISTORY_LINK_KEYS } from "@/shared/session";
export { rememberHistoryLink, flushPendingHistoryLinks, refreshDocumentHistoryLinks, forgetDocumentHistoryLinks } from "./links";
export { historyKeptAudioDeps, registerHistoryFeature } from "./data-moves";
