// The classic dictation of the main window: its controller, its status, the
// delivery of its text and its sounds.
export {
  createDictationController,
  NO_DEEP_TEXT,
  REJECTED_OVERLAY_TEXT,
  type DictationController,
  type DictationStreams,
  type DeepTextHooks,
  type ControllerDeps,
} from "./controller";
export { dictationStatusStore, type DictationStatus, type DictationStatusState } from "./status-store";
export {
  setActiveDocumentTarget,
  getActiveDocumentTarget,
  onActiveDocumentTargetChange,
  setInAppStartNavigator,
  navigateToInAppStart,
  type ActiveDocumentTarget,
} from "./document-target";
export { createDelivery, getPageDelivery, deliveryStrategy, AMBIENT_LABEL, type Delivery, type DeliveryStrategy } from "./delivery";
export { CLIPBOARD_NOT_RESTORED_TEXT, tellPasteOutcome, textLeftOnClipboard, type PasteTelling } from "./paste-outcome";
export { pasteAndTell, PASTE_FAILED_TEXT } from "./paste-elsewhere";
export { createPostProcessor, createFinalTextWriter, archiveOutOfAppDictation, type PostProcessResult } from "./post-process";
export { detectSpokenModeSwitch, foldAccents } from "./spoken-mode";
export {
  preloadDictationSounds,
  playDictationSound,
  playStartSound,
  playStopSound,
  playErrorSound,
  playSwitchSound,
  playDeliveredSound,
  SOUND_REPEAT_MS,
  type DictationSound,
} from "./sounds";
export {
  createDictationStreams,
  dictationStreams,
  dictationCapture,
  dictationRecognition,
  textInjector,
  startDictationStream,
  finishDictationStream,
  abortDictationStream,
  type DictationStreamOptions,
} from "./streams";
