// Dictation sessions: their occupancy, the session orchestrator, AI
// post-processing, the classic dictation's controller, and the stores and
// widgets that carry dictation state between screens. The session model
// itself (modes, activities, occupants) is shared: see @/shared/model.
import { registerDictationSessionMemory } from "./stores/session-memory";

registerDictationSessionMemory();

export { getLocalWorkstation, type Workstation } from "./model/workstation";
export type { ApiCall } from "./model/api-call";

export { LocalOccupancyStore } from "./occupancy/local-occupancy-store";
export { OccupancyClient, type OccupancyClientOptions } from "./occupancy/occupancy-client";

export { InMemoryActivityStore, type ActivityStore } from "./session/activity-store";
export {
  registerSessionDocuments,
  registerDocumentErrorMessage,
  documentFailureMessage,
  sessionDocuments,
  isDefaultTitle,
  DEFAULT_DOCUMENT_TITLE,
  type SessionDocument,
  type SessionDocumentAccess,
  type SessionDocumentPatch,
} from "./session/document-access";
export {
  getRecordingOrchestrator,
  createRecordingOrchestrator,
  withActivityEvents,
  type RecordingOrchestrator,
  type ObservableOrchestrator,
  type StartSessionResult,
  type StartSessionStatus,
  type InAppStartOptions,
  type OutOfAppStartOptions,
} from "./session/orchestrator";

export { splitActivityText, SETTINGS_RECORD_MODES, type ActivityTextParts } from "./session/in-app-session";
export {
  useStartInAppSession,
  useActivitySubscription,
  useInAppControlsDisabled,
  type InAppStartAnswer,
  type InAppDocumentRouteState,
  type InAppStartFailureState,
  liveSessionDocument,
} from "./session/in-app-hooks";

export {
  ChatTitleGenerator,
  createAutoTitler,
  getAutoTitler,
  requestAutoTitle,
  type AutoTitler,
  type AutoTitleRequest,
  type AutoTitlePhase,
  type AutoTitleNotice,
} from "./title/auto-title";

export { isEffectiveEdit, locateEdit, normalizeForMatch, type EditInput, type TextRange, type NormalizedText } from "@/shared/lib";
export { ASSISTANT_MODIFICATION_MARKER, formatAssistantModification, parseAssistantModification } from "./edits/assistant-modification";

export {
  AssistantService,
  restructureForRetry,
  EDITS_REQUEST_TIMEOUT_MS,
  type EditWindow,
  type ProposedEditsOrigin,
  type RetryResult,
} from "./ai/assistant-service";
export {
  AmbientObservationService,
  buildObservationRequest,
  type ObservationRequest,
  type ObservationTemplate,
} from "./ai/observation-service";
export { AssistantOutputRejectedError, EmptyObservationError, isAssistantOutputRejected, OUTPUT_REJECTED_MARKER } from "./ai/guard";
export {
  classifyAiFailure,
  aiFailureOverlayText,
  aiFailureToast,
  transcriptionErrorMessage,
  isNetworkFailure,
  type AiFailureKind,
} from "./ai/failures";
export { dictationWarningToast, type DictationWarning } from "./ai/warnings";
export { looksLikeHtml, ensureHtml, domHtmlToPlainText, sanitizeHtml } from "./ai/conversions";
export { plainTextToHtml } from "@/shared/lib";

export { dictationSessionStore, type DictationStage, type DictationSessionState } from "./stores/dictation-session-store";
export {
  documentActivityStore,
  type DocumentActivityItem,
  type DocumentActivityStatus,
  type DocumentActivityState,
} from "./stores/document-activity-store";
export {
  ambientStore,
  readAmbientRecovery,
  AMBIENT_RECOVERABLE_MESSAGE,
  type AmbientState,
  type AmbientStatus,
  type AmbientRecovery,
  type InstructionFeedback,
} from "./stores/ambient-store";
export { occupancyStealStore, type OccupancyStealState } from "./stores/occupancy-steal-store";
export { ACTIVITY_KIND_LABELS, railTabForMode, startRefusalMessage, outOfAppRefusalMessage, type RailTab } from "./stores/labels";

export { OccupancyStealDialog } from "./widgets/occupancy-steal-dialog";
export { AmbientWave, type AmbientWaveProps } from "./widgets/ambient-wave";
export { InstructionComposer, type InstructionComposerProps } from "./widgets/instruction-composer";
export { formatElapsed, elapsedSeconds } from "./widgets/elapsed";
export { consultationForDocument } from "./ambient/ambient-view";
export type { AmbientConsultationView, AmbientModelOptions, AmbientTemplateOption } from "./ambient/ambient-view";
export { useAmbientConsultation, type AmbientConsultation } from "./ambient/use-ambient-consultation";
export {
  consultationOwner,
  createWindowConsultationOwner,
  installConsultationOwner,
  registerAmbientConfirm,
  thisConsultationWindow,
  type WindowConsultationLinks,
} from "./ambient/consultation-owner";
export { releaseConsultationSeat } from "./ambient/consultation-seat";
export {
  createAmbientController,
  autoLabelFor,
  AMBIENT_CANCEL_CONFIRM_SEC,
  type AmbientController,
  type AmbientControllerEnv,
} from "./ambient/ambient-controller";
export {
  deliverAmbientObservation,
  abandonLiveAmbientActivity,
  notifyAmbientResult,
  toastObservationNotSaved,
  isAmbientWidgetView,
  registerAmbientWidgetHandOff,
  OBSERVATION_NOT_SAVED_MESSAGE,
  type AmbientWidgetObservation,
} from "./ambient/ambient-delivery";
export { ambientDeps } from "./ambient/ambient-deps";
export { useProcessRecordAsConsultation, PROCESS_TEXTS } from "./ambient/process-record";
export {
  startAmbientListening,
  restartAmbientCapture,
  finishAmbientConsultation,
  retryAmbientFromSession,
  regenerateFromTranscript,
  regenerateFromKeptAudio,
  refineAndPersistObservation,
  discardAmbient,
  copyTextToClipboard,
  AMBIENT_CAPTURE_OWNER,
  type AmbientDeps,
  type AmbientResult,
  type KeptAudioSource,
  type TextShortcutHint,
} from "./ambient/pipeline";

export { useOrbState, orbStateFor, type OrbState } from "./orb/use-orb-state";
export { MicOrb, orbAmplitude, DEFAULT_ORB_LABEL, type MicOrbProps, type MicOrbSize, type OrbTone } from "./orb/mic-orb";
export { ModeSwitch, MODE_WORDS, type ModeSwitchProps, type ClassicDictationMode } from "./orb/mode-switch";
export { useOrbPress, type OrbPressCallbacks, type OrbPressHandlers } from "./orb/orb-press";
export * from "./injection";
export * from "./controller";
