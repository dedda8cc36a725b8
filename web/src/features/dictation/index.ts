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

export {
  ChatTitleGenerator,
  createAutoTitler,
  getAutoTitler,
  requestAutoTitle,
  type AutoTitler,
  type AutoTitleRequest,
  type AutoTitleNotice,
} from "./title/auto-title";

export {
  isEffectiveEdit,
  locateEdit,
  normalizeForMatch,
  type EditInput,
  type TextRange,
  type NormalizedText,
} from "./edits/locate-edit";
export {
  ASSISTANT_MODIFICATION_MARKER,
  formatAssistantModification,
  parseAssistantModification,
} from "./edits/assistant-modification";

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
export {
  AssistantOutputRejectedError,
  EmptyObservationError,
  isAssistantOutputRejected,
  OUTPUT_REJECTED_MARKER,
} from "./ai/guard";
export {
  classifyAiFailure,
  aiFailureOverlayText,
  aiFailureToast,
  transcriptionErrorMessage,
  isNetworkFailure,
  type AiFailureKind,
} from "./ai/failures";
export { dictationWarningToast, type DictationWarning } from "./ai/warnings";
export { looksLikeHtml, ensureHtml, domHtmlToPlainText, plainTextToHtml, sanitizeHtml } from "./ai/conversions";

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
export {
  ACTIVITY_KIND_LABELS,
  railTabForMode,
  startRefusalMessage,
  outOfAppRefusalMessage,
  type RailTab,
} from "./stores/labels";

export { OccupancyStealDialog } from "./widgets/occupancy-steal-dialog";
export { AmbientWave, type AmbientWaveProps } from "./widgets/ambient-wave";
export { InstructionComposer, type InstructionComposerProps } from "./widgets/instruction-composer";
export { formatElapsed, elapsedSeconds } from "./widgets/elapsed";
export * from "./injection";
export * from "./controller";
