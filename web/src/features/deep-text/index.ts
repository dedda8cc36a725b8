// Voice edits in other applications: reading the text there, the edit cycle
// with its preview and confirmation, the session the dictation controller
// drives, and the diagnostics journal.
export {
  readCaretWindow,
  readSelectionClipboard,
  applyTextEdits,
  planTextEdits,
  type CaretWindow,
  type SelectionCapture,
  type ApplyEditsReport,
  type SkippedEdit,
  type ShownPassage,
  type EditPlacement,
} from "./native";
export { isEditInstruction } from "./instruction";
export {
  captureDeepTextContext,
  isCaptureExpired,
  CAPTURE_TTL_MS,
  type DeepTextCapture,
  type CaptureFailure,
  type CaptureResult,
} from "./capture";
export { buildEditPreview, summarizeEdits, previewedEdits, PREVIEW_CONTEXT_CHARS, PREVIEW_EDIT_LIMIT } from "./preview";
export {
  confirmEditsWithPreview,
  parseVoiceConfirmation,
  listenConfirmBus,
  publishConfirmBus,
  CONFIRM_TIMEOUT_MS,
  CONFIRM_ACCELERATOR,
  CANCEL_ACCELERATOR,
  CONFIRM_KEY_BINDINGS,
  type ConfirmDecision,
  type ConfirmHooks,
  type Disarm,
} from "./confirm";
export {
  runDeepTextEdit,
  appliedEditsOf,
  type DeepTextResult,
  type DeepTextStatus,
  type ConfirmEdits,
  type RunEditOptions,
} from "./run-edit";
export {
  deepTextResultOverlayText,
  deepTextResultToast,
  isDeepTextFailure,
  CAPTURE_FAILURE_TEXTS,
  LOGIN_REQUIRED_TEXTS,
  EXPIRED_CAPTURE_TOAST,
} from "./texts";
export {
  deepTextDiagnosticsStore,
  recordDeepTextIssue,
  DIAGNOSTIC_EVENT_LIMIT,
  DEEP_TEXT_DIAGNOSTICS_KEY,
  type DiagnosticEvent,
} from "./diagnostics-store";
export { createDeepTextSession, useDeepTextSession, type DeepTextSession, type DeepTextSessionDeps, type TakenCapture } from "./session";
export { createAbortListening } from "./abort-listening";
export { createControllerDeepTextHooks, previewConfirmation, type ControllerHooksDeps, type PreviewConfirmDeps } from "./controller-hooks";
export {
  isCorrectionPair,
  extractCorrectionPairs,
  levenshtein,
  similarity,
  phoneticKey,
  foldVocabulary,
  FRENCH_STOP_WORDS,
  MIN_FORM_CHARS,
  MAX_PAIR_WORDS,
  PAIR_SIMILARITY,
  LENGTH_RATIO,
  PHONETIC_SIMILARITY,
  type CorrectionPair,
} from "./correction-pairs";
export {
  createLearner,
  getLearner,
  watchInjectedText,
  learnFromAppliedEdits,
  locateWatchedSpan,
  SPAN_MIN_SCORE,
  LEARN_POLL_MS,
  LEARN_DEBOUNCE_MS,
  LEARN_WATCH_MS,
  LEARN_CONTEXT_CHARS,
  type Learner,
  type LearnerDeps,
  type WindowRead,
} from "./learner";
export { DeepTextDiagnostics, DEEP_TEXT_ISSUE_LABELS, sortedDiagnosticCounts } from "./diagnostics-view";
