// Voice edits in other applications: reading the text there, the edit cycle
// with its preview and confirmation, the session the dictation controller
// drives, and the diagnostics journal.
export { readCaretWindow } from "./native";
export {
  parseVoiceConfirmation,
  publishConfirmBus,
  CONFIRM_KEY_BINDINGS,
  type ConfirmDecision,
  type Disarm,
} from "./confirm";
export { createDeepTextSession } from "./session";
export { createControllerDeepTextHooks, previewConfirmation } from "./controller-hooks";
export { watchInjectedText, learnFromAppliedEdits } from "./learner";
export { DeepTextDiagnostics } from "./diagnostics-view";
