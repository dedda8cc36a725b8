// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { type ApplyEditsReport } from "./native";
export { isEditInstruction } from "./instruction";
export { captureDeepTextContext, type DeepTextCapture } from "./capture";

export { buildEditPreview, summarizeEdits } from "./preview";
export { confirmEditsWithPreview, type ConfirmHooks } from "./confirm";
export { runDeepTextEdit, type DeepTextResult } from "./run-edit";
export { deepTextResultOverlayText, deepTextResultToast, isDeepTextFailure } from "./texts";
export { deepTextDiagnosticsStore, recordDeepTextIssue } from "./diagnostics-store";
export { type DeepTextSessionDeps } from "./session";
export { isCorrectionPair, extractCorrectionPairs, foldVocabulary } from "./correction-pairs";
export { createLearner, locateWatchedSpan, watchReadReach, type LearnerDeps, type WindowRead } from "./learner";
