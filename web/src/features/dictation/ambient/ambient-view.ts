// What a screen receives of the ambient consultation's controller: the state
// it shows and the actions its buttons call. The home screen and the document
// rail render it; the controller answers it.
import type { AmbientStatus, InstructionFeedback } from "../stores/ambient-store";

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
  /** Milliseconds since the epoch; null unless listening. */
  listeningStartedAt: number | null;
  toggleAmbientShortcut: string;
  canRetryFromCache: boolean;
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
