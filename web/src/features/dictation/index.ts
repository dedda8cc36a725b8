// Dictation sessions: their occupancy, the session orchestrator, AI
// post-processing, the classic dictation's controller, and the stores and
// widgets that carry dictation state between screens. The session model
// itself (modes, activities, occupants) is shared: see @/shared/model.
import { registerDictationSessionMemory } from "./stores/session-memory";

registerDictationSessionMemory();

export { getLocalWorkstation } from "./model/workstation";

export { registerSessionDocuments, registerDocumentErrorMessage } from "./session/document-access";
export { getRecordingOrchestrator } from "./session/orchestrator";

export { splitActivityText } from "./session/in-app-session";
export { useStartInAppSession, useActivitySubscription, useInAppControlsDisabled } from "./session/in-app-hooks";

export { getAutoTitler, requestAutoTitle, type AutoTitlePhase } from "./title/auto-title";

export { isEffectiveEdit, type EditInput, type TextRange } from "@/shared/lib";

export { AssistantService } from "./ai/assistant-service";
export { classifyAiFailure, aiFailureOverlayText, aiFailureToast, type AiFailureKind } from "./ai/failures";

export { dictationSessionStore } from "./stores/dictation-session-store";
export {
  documentActivityStore,
  type DocumentActivityItem,
  type DocumentActivityState,
} from "./stores/document-activity-store";
export { ambientStore, type AmbientStatus } from "./stores/ambient-store";
export { occupancyStealStore } from "./stores/occupancy-steal-store";
export { ACTIVITY_KIND_LABELS, railTabForMode, type RailTab } from "./stores/labels";

export { OccupancyStealDialog } from "./widgets/occupancy-steal-dialog";
export { AmbientWave } from "./widgets/ambient-wave";
export { InstructionComposer } from "./widgets/instruction-composer";
export { formatElapsed, elapsedSeconds } from "./widgets/elapsed";
export type { AmbientConsultationView, AmbientModelOptions } from "./ambient/ambient-view";
export {
  useAmbientConsultation,
  registerAmbientWidgetOpener,
  registerAmbientConfirm,
} from "./ambient/use-ambient-consultation";
export { isAmbientWidgetView, registerAmbientWidgetHandOff } from "./ambient/ambient-delivery";

export { useOrbState, type OrbState } from "./orb/use-orb-state";
export { MicOrb, DEFAULT_ORB_LABEL, type OrbTone } from "./orb/mic-orb";
export { ModeSwitch, MODE_WORDS, type ClassicDictationMode } from "./orb/mode-switch";
export { useOrbPress, type OrbPressCallbacks } from "./orb/orb-press";
export { isAppFocused, trackMainWindowFocus } from "./injection";
export {
  createDictationController,
  type DictationController,
  type DeepTextHooks,
  dictationStatusStore,
  type DictationStatus,
  setActiveDocumentTarget,
  getActiveDocumentTarget,
  onActiveDocumentTargetChange,
  setInAppStartNavigator,
  navigateToInAppStart,
  type ActiveDocumentTarget,
  getPageDelivery,
  AMBIENT_LABEL,
  createPostProcessor,
  archiveOutOfAppDictation,
  foldAccents,
  preloadDictationSounds,
  playDictationSound,
  createDictationStreams,
  dictationStreams,
  dictationCapture,
  textInjector,
} from "./controller";
