// History records: their client form, the one access to the backend's
// records, the kept-audio rules, the record cache and the links between
// records and documents, and the history screens.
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
export { copyRichText, copySelectionAsPlainText, CLIPBOARD_UNAVAILABLE } from "./clipboard";
export { historyErrorMessage, HISTORY_UNAVAILABLE, HISTORY_SESSION_INVALID, HISTORY_NETWORK_FAILED } from "./error-message";
export { previewText, entryText, PREVIEW_MAX } from "./preview";
export { useHistoryPage, HISTORY_LOAD_FAILED, type HistoryPageState } from "./use-history-page";
export { useHistoryDeletion } from "./use-history-deletion";
export { useHistoryRetry } from "./use-history-retry";
export { useHistoryActions, selectionTexts, copiedText, type HistoryActions } from "./use-history-actions";
export { HistoryRecords, HistorySelectionButtons, type HistoryRecordsProps } from "./history-records";
export { HistoryRetryPanel, RETRY_TEXTS, type HistoryRetryPanelProps } from "./retry-panel";
export { HistoryPage, HISTORY_SEARCH_DELAY_MS, type HistoryPageProps } from "./history-page";
export { HistoryDetailPage, DETAIL_NOT_FOUND, type HistoryDetailPageProps } from "./history-detail-page";
