// History records: their client form, the one access to the backend's
// records, the kept-audio rules, the record cache and the links between
// records and documents, and the history screens.
import { registerHistoryFeature } from "./data-moves";

registerHistoryFeature();

export { formatHistoryDate, type HistoryEntry } from "./entry";
export { canRetryTranscription } from "./kept-audio";
export { invalidateHistoryEntry } from "./entry-cache";
export { useHistoryEntry } from "./use-history-entry";
export { HistoryAudioPlayer } from "./audio-player";
export { historyApi, fetchHistoryEntry, linkRecordToDocument, type HistoryApi } from "./history-api";
export { historyLinkFor, documentHistoryLinks, collapseSummary, type HistoryDocumentLink } from "./link-storage";
export { rememberHistoryLink, refreshDocumentHistoryLinks, forgetDocumentHistoryLinks } from "./links";
export { historyKeptAudioDeps } from "./data-moves";
export { copyRichText } from "./clipboard";
export { historyErrorMessage } from "./error-message";
export { useHistoryPage } from "./use-history-page";
export { useHistoryActions } from "./use-history-actions";
export { KeptAudioRetryFailure, useHistoryRetry } from "./use-history-retry";
export { HistoryRecords, HistorySelectionButtons } from "./history-records";
export { HistoryPage } from "./history-page";
export { HistoryDetailPage } from "./history-detail-page";
