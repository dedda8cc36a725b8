// What a screen receives of the ambient consultation's controller: the state
// it shows and the actions its buttons call. The home screen and the document
// rail render it; the controller answers it.
import type { AmbientStatus, InstructionFeedback, ObservationDelivery } from "../stores/ambient-store";

export interface AmbientTemplateOption {
  id: string;
  name: string;
  isDefault: boolean;
}

export interface AmbientModelOptions {
  autoLabel: string;
  templates: AmbientTemplateOption[];
}

export interface AmbientConsultationView {
  status: AmbientStatus;
  selectedModelId: string | null;
  modelName: string;
  modelOptions: AmbientModelOptions;
  observationText: string;
  rawTranscript: string;
  listeningSystemAudio: boolean;
  errorMessage: string | null;
  instructionFeedback: InstructionFeedback | null;
  /** An instruction is being applied: the composer sends no other meanwhile. */
  instructionSending?: boolean;
  /** Milliseconds since the epoch; null unless listening. */
  listeningStartedAt: number | null;
  toggleAmbientShortcut: string;
  canRetryFromCache: boolean;
  /** Where the observation went, once there is one. */
  deliveredTo?: ObservationDelivery | null;
  start: () => unknown;
  finish: () => unknown;
  cancel: () => unknown;
  regenerate: (modelId?: string) => unknown;
  retry: () => unknown;
  sendInstruction: (text: string) => unknown;
  copyObservation: () => unknown;
  newConsultation: () => unknown;
  setSelectedModelId: (id: string | null) => void;
}

/** What a document's screen shows of the window's consultation, and whether its own start can run. */
export interface DocumentConsultationView<V extends AmbientConsultationView> {
  view: V;
  /** Another document's consultation listens or generates: this document cannot start one. */
  runningElsewhere: boolean;
}

/**
 * A document shows only its own consultation. Another document's, whatever
 * its state, shows there as idle, so no button of that document acts on it
 * (its regenerate, retry or copy would reach the other patient's observation).
 */
export function consultationForDocument<V extends AmbientConsultationView>(
  view: V,
  consultationDocumentId: string | null,
  documentId: string,
): DocumentConsultationView<V> {
  if (consultationDocumentId === documentId) return { view, runningElsewhere: false };
  const running = view.status === "listening" || view.status === "generating";
  return {
    runningElsewhere: running,
    view: {
      ...view,
      status: "idle",
      observationText: "",
      rawTranscript: "",
      errorMessage: null,
      instructionFeedback: null,
      listeningStartedAt: null,
      listeningSystemAudio: false,
      canRetryFromCache: false,
      deliveredTo: null,
    },
  };
}
