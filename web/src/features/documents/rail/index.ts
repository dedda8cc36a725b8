// The dictation furniture of the document page: the rail beside the document,
// the dock under it, the proposal bar, the sign-in reminder, the split wrapper,
// and the activity list with what it is built from.
export { DocumentDictationRail, type DocumentDictationRailProps } from "./document-dictation-rail";
export { RailConsultationPanel, type RailConsultationPanelProps } from "./rail-consultation-panel";
export { railOrbLabel, railStatus, railEmptyText, type RailSituation } from "./rail-labels";
export { ActivityRail, activityTime, DEFAULT_ACTIVITY_EMPTY_TEXT, type ActivityRailProps } from "./activity-rail";
export { ActivityAudio } from "./activity-audio";
export { DocumentDictationDock, type DocumentDictationDockProps } from "./document-dictation-dock";
export { MobileOrbButton, type MobileOrbButtonProps } from "./mobile-orb-button";
export { DocumentDiffBar, type DocumentDiffBarProps } from "./document-diff-bar";
export { AnonymousDocumentAlert, type AnonymousDocumentAlertProps } from "./anonymous-document-alert";
export { DocumentSplit } from "./document-split";
export { useElapsedSeconds } from "./consultation-pieces";
export { buildDocumentActivities, mergeDocumentActivities } from "./document-activities";
export { replayRecordIntoDocument, REPLAY_LABEL, type ReplayOutcome, type ReplayOptions } from "./replay-record";
export { ListeningLevel, ListeningClock, Shortcut, ModelChip, ModelSelect, type ModelSelectProps } from "./consultation-pieces";
