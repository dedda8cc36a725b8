// The state of the window's consultation: which consultation it is, the
// document it belongs to, and where it stands. While a recording session is
// known, a recovery record in the window's session storage, under the storage
// scope of the account that recorded it, lets a reloaded page offer to
// transcribe the consultation again rather than lose it.
import { create } from "zustand";
import { currentStorageScope, type StorageScope } from "@/shared/session";

export type AmbientStatus = "idle" | "listening" | "generating" | "success" | "error";
export type InstructionFeedback = "accepted" | "rejected";
/** Where the last observation went: into a document, handed to the main window, or only kept in the history. */
export type ObservationDelivery = "document" | "main-window" | "history";

export const AMBIENT_RECOVERY_KEY = "tolvek:ambient-recover";
export const AMBIENT_RECOVERABLE_MESSAGE =
  "La transcription précédente a échoué. L’enregistrement est encore disponible : vous pouvez relancer.";

export interface AmbientRecovery {
  recordingSessionId: string;
  durationSec: number;
  modelName: string;
  /** The document the consultation belongs to; null when it has none yet (the widget, the home screen). */
  documentId: string | null;
  /** The in-app session the consultation had when its page went away: this workstation may still hold its slot. */
  activityId: string | null;
}

/** The document and in-app session a consultation writes into. */
export interface ConsultationTarget {
  documentId: string | null;
  /** The live in-app session of the consultation, while it has one. */
  activityId: string | null;
}

/** Where the recovery record of a scope's consultation is kept in the window's session storage. */
export const ambientRecoveryKey = (scope: StorageScope | null = currentStorageScope()) =>
  scope ? `${AMBIENT_RECOVERY_KEY}:${scope}` : AMBIENT_RECOVERY_KEY;
const recoveryKey = ambientRecoveryKey;

function sessionStore(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function writeAmbientRecovery(record: AmbientRecovery, scope: StorageScope | null = currentStorageScope()): void {
  try {
    sessionStore()?.setItem(recoveryKey(scope), JSON.stringify(record));
  } catch {
    // a full or refused storage only loses the offer to recover
  }
}

export function removeAmbientRecovery(scope: StorageScope | null = currentStorageScope()): void {
  try {
    sessionStore()?.removeItem(recoveryKey(scope));
  } catch {
    // nothing to remove then
  }
}

export function readAmbientRecovery(scope: StorageScope | null = currentStorageScope()): AmbientRecovery | null {
  try {
    const raw = sessionStore()?.getItem(recoveryKey(scope));
    if (!raw) return null;
    const value = JSON.parse(raw) as Partial<AmbientRecovery> | null;
    if (typeof value?.recordingSessionId !== "string" || value.recordingSessionId === "") return null;
    return {
      recordingSessionId: value.recordingSessionId,
      durationSec: typeof value.durationSec === "number" ? value.durationSec : 0,
      modelName: typeof value.modelName === "string" && value.modelName !== "" ? value.modelName : "Auto",
      documentId: typeof value.documentId === "string" && value.documentId !== "" ? value.documentId : null,
      activityId: typeof value.activityId === "string" && value.activityId !== "" ? value.activityId : null,
    };
  } catch {
    return null;
  }
}

interface AmbientFields {
  status: AmbientStatus;
  /** Each start, recovery or history load is a consultation of its own. */
  consultationId: string | null;
  /** The document the consultation belongs to, null while it has none. */
  documentId: string | null;
  /** The consultation's live in-app session, while it has one. */
  activityId: string | null;
  /**
   * A recovered consultation's in-app session, opened by the page before the
   * reload: this page cannot end it, but its slot on the backend may still be
   * held until the consultation is abandoned or delivered.
   */
  leftSessionId: string | null;
  /** The storage scope of the account the consultation records for. */
  scope: StorageScope | null;
  selectedModelId: string | null;
  modelName: string;
  recordingSessionId: string | null;
  recordId: string | null;
  observationText: string;
  rawTranscript: string;
  listeningStartedAt: number | null;
  durationSec: number;
  audioLevel: number;
  audioLevelMic: number;
  audioLevelSys: number;
  listeningSystemAudio: boolean;
  errorMessage: string | null;
  clipboardCopiedAt: number | null;
  instructionFeedback: InstructionFeedback | null;
  deliveredTo: ObservationDelivery | null;
  /** An instruction is being applied to the observation: one at a time. */
  instructionSending: boolean;
  historyVersion: number;
}

export interface AmbientState extends AmbientFields {
  setSelectedModelId: (id: string | null) => void;
  setModelName: (name: string) => void;
  setListeningSystemAudio: (value: boolean) => void;
  setObservationText: (text: string) => void;
  setInstructionFeedback: (feedback: InstructionFeedback | null) => void;
  setClipboardCopiedAt: (at: number | null) => void;
  bumpHistoryVersion: () => void;
  setRecordingSessionId: (id: string | null) => void;
  startListening: (modelName: string, systemAudio?: boolean, target?: ConsultationTarget) => void;
  /** A consultation that starts at its generation (a kept recording), for a document and its session. */
  beginConsultationGenerating: (target: ConsultationTarget, durationSec: number, recordId: string | null) => void;
  /** The consultation's in-app session ended (delivered, abandoned): its document stays its own. */
  releaseSession: () => void;
  setAudioLevel: (level: number, split?: { mic?: number; system?: number }) => void;
  beginGenerating: (rawTranscript: string, durationSec: number) => void;
  setSuccess: (result: {
    observationText: string;
    recordId: string | null;
    clipboardCopiedAt: number | null;
    deliveredTo?: ObservationDelivery | null;
  }) => void;
  setError: (message: string) => void;
  cancelToIdle: () => void;
  resetToIdle: () => void;
  /** The account left: nothing of its consultation stays on screen; its recovery record stays under its scope. */
  clearForAccountChange: () => void;
  loadFromHistory: (entry: {
    recordId: string | null;
    observationText: string;
    rawTranscript: string;
    modelName?: string;
    documentId?: string | null;
  }) => void;
  restoreRecoverable: (record: AmbientRecovery) => void;
}

const initialAmbient = (): AmbientFields => ({
  status: "idle",
  consultationId: null,
  documentId: null,
  activityId: null,
  leftSessionId: null,
  scope: null,
  selectedModelId: null,
  modelName: "Auto",
  recordingSessionId: null,
  recordId: null,
  observationText: "",
  rawTranscript: "",
  listeningStartedAt: null,
  durationSec: 0,
  audioLevel: 0,
  audioLevelMic: 0,
  audioLevelSys: 0,
  listeningSystemAudio: false,
  errorMessage: null,
  clipboardCopiedAt: null,
  instructionFeedback: null,
  deliveredTo: null,
  instructionSending: false,
  historyVersion: 0,
});

const silent = { audioLevel: 0, audioLevelMic: 0, audioLevelSys: 0 };
const newConsultationId = () => globalThis.crypto?.randomUUID?.() ?? `${Date.now()}-${Math.random()}`;

export const ambientStore = create<AmbientState>()((set, get) => {
  const keepRecovery = () => {
    const { recordingSessionId, durationSec, modelName, documentId, activityId, leftSessionId, scope } = get();
    if (recordingSessionId) {
      writeAmbientRecovery({ recordingSessionId, durationSec, modelName, documentId, activityId: activityId ?? leftSessionId }, scope);
    }
  };
  const dropRecovery = () => removeAmbientRecovery(get().scope ?? currentStorageScope());
  const backToIdle = (modelName: string) => {
    dropRecovery();
    const { selectedModelId, historyVersion } = get();
    set({ ...initialAmbient(), selectedModelId, historyVersion, modelName });
  };

  return {
    ...initialAmbient(),
    setSelectedModelId: (selectedModelId) => set({ selectedModelId }),
    setModelName: (modelName) => set({ modelName }),
    setListeningSystemAudio: (listeningSystemAudio) => set({ listeningSystemAudio }),
    setObservationText: (observationText) => set({ observationText }),
    setInstructionFeedback: (instructionFeedback) => set({ instructionFeedback }),
    setClipboardCopiedAt: (clipboardCopiedAt) => set({ clipboardCopiedAt }),
    bumpHistoryVersion: () => set((state) => ({ historyVersion: state.historyVersion + 1 })),
    setRecordingSessionId: (recordingSessionId) => {
      if (recordingSessionId === null) dropRecovery();
      set({ recordingSessionId });
      keepRecovery();
    },
    startListening: (modelName, systemAudio = false, target = { documentId: null, activityId: null }) => {
      dropRecovery();
      set({
        ...silent,
        status: "listening",
        consultationId: newConsultationId(),
        documentId: target.documentId,
        activityId: target.activityId,
        leftSessionId: null,
        scope: currentStorageScope(),
        modelName,
        listeningStartedAt: Date.now(),
        recordingSessionId: null,
        recordId: null,
        observationText: "",
        rawTranscript: "",
        durationSec: 0,
        errorMessage: null,
        clipboardCopiedAt: null,
        instructionFeedback: null,
        listeningSystemAudio: systemAudio,
      });
    },
    releaseSession: () => set({ activityId: null }),
    beginConsultationGenerating: (target, durationSec, recordId) => {
      backToIdle(get().selectedModelId ? get().modelName : "Auto");
      set({
        consultationId: newConsultationId(),
        documentId: target.documentId,
        activityId: target.activityId,
        scope: currentStorageScope(),
        recordId,
      });
      get().beginGenerating("", durationSec);
    },
    setAudioLevel: (level, split) => set({ audioLevel: level, audioLevelMic: split?.mic ?? level, audioLevelSys: split?.system ?? 0 }),
    beginGenerating: (rawTranscript, durationSec) => {
      set({ ...silent, status: "generating", rawTranscript, durationSec, listeningStartedAt: null, errorMessage: null });
      keepRecovery();
    },
    setSuccess: ({ observationText, recordId, clipboardCopiedAt, deliveredTo = null }) => {
      dropRecovery();
      set({ status: "success", observationText, recordId, clipboardCopiedAt, deliveredTo, errorMessage: null, instructionFeedback: null });
    },
    setError: (errorMessage) => {
      set({ ...silent, status: "error", errorMessage, listeningStartedAt: null });
      keepRecovery();
    },
    cancelToIdle: () => backToIdle(get().modelName),
    resetToIdle: () => backToIdle(get().selectedModelId ? get().modelName : "Auto"),
    clearForAccountChange: () => set({ ...initialAmbient(), historyVersion: get().historyVersion }),
    loadFromHistory: ({ recordId, observationText, rawTranscript, modelName, documentId = null }) => {
      dropRecovery();
      set((state) => ({
        ...silent,
        status: "success",
        consultationId: newConsultationId(),
        documentId,
        activityId: null,
        leftSessionId: null,
        scope: currentStorageScope(),
        recordId,
        observationText,
        rawTranscript,
        modelName: modelName ?? state.modelName,
        errorMessage: null,
        listeningStartedAt: null,
        instructionFeedback: null,
      }));
    },
    restoreRecoverable: ({ recordingSessionId, durationSec, modelName, documentId, activityId }) =>
      set({
        ...silent,
        status: "error",
        consultationId: newConsultationId(),
        documentId,
        activityId: null,
        leftSessionId: activityId,
        scope: currentStorageScope(),
        recordingSessionId,
        durationSec,
        modelName,
        errorMessage: AMBIENT_RECOVERABLE_MESSAGE,
        listeningStartedAt: null,
      }),
  };
});
