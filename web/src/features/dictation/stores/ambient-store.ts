// The state of the ambient consultation. While a recording session is known,
// a recovery record in the window's session storage lets a reloaded page offer
// to transcribe the consultation again rather than lose it.
import { create } from "zustand";

export type AmbientStatus = "idle" | "listening" | "generating" | "success" | "error";
export type InstructionFeedback = "accepted" | "rejected";

export const AMBIENT_RECOVERY_KEY = "tolvek:ambient-recover";
export const AMBIENT_RECOVERABLE_MESSAGE =
  "La transcription précédente a échoué. L’enregistrement est encore disponible : vous pouvez relancer.";

export interface AmbientRecovery {
  recordingSessionId: string;
  durationSec: number;
  modelName: string;
}

function sessionStore(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function writeAmbientRecovery(record: AmbientRecovery): void {
  try {
    sessionStore()?.setItem(AMBIENT_RECOVERY_KEY, JSON.stringify(record));
  } catch {
    // a full or refused storage only loses the offer to recover
  }
}

export function removeAmbientRecovery(): void {
  try {
    sessionStore()?.removeItem(AMBIENT_RECOVERY_KEY);
  } catch {
    // nothing to remove then
  }
}

export function readAmbientRecovery(): AmbientRecovery | null {
  try {
    const raw = sessionStore()?.getItem(AMBIENT_RECOVERY_KEY);
    if (!raw) return null;
    const value = JSON.parse(raw) as Partial<AmbientRecovery> | null;
    if (typeof value?.recordingSessionId !== "string" || value.recordingSessionId === "") return null;
    return {
      recordingSessionId: value.recordingSessionId,
      durationSec: typeof value.durationSec === "number" ? value.durationSec : 0,
      modelName: typeof value.modelName === "string" && value.modelName !== "" ? value.modelName : "Auto",
    };
  } catch {
    return null;
  }
}

interface AmbientFields {
  status: AmbientStatus;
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
  startListening: (modelName: string, systemAudio?: boolean) => void;
  setAudioLevel: (level: number, split?: { mic?: number; system?: number }) => void;
  beginGenerating: (rawTranscript: string, durationSec: number) => void;
  setSuccess: (result: { observationText: string; recordId: string | null; clipboardCopiedAt: number | null }) => void;
  setError: (message: string) => void;
  cancelToIdle: () => void;
  resetToIdle: () => void;
  loadFromHistory: (entry: { recordId: string | null; observationText: string; rawTranscript: string; modelName?: string }) => void;
  restoreRecoverable: (record: AmbientRecovery) => void;
}

const initialAmbient = (): AmbientFields => ({
  status: "idle",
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
  historyVersion: 0,
});

const silent = { audioLevel: 0, audioLevelMic: 0, audioLevelSys: 0 };

export const ambientStore = create<AmbientState>()((set, get) => {
  const keepRecovery = () => {
    const { recordingSessionId, durationSec, modelName } = get();
    if (recordingSessionId) writeAmbientRecovery({ recordingSessionId, durationSec, modelName });
  };
  const backToIdle = (modelName: string) => {
    removeAmbientRecovery();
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
      set({ recordingSessionId });
      keepRecovery();
    },
    startListening: (modelName, systemAudio = false) => {
      removeAmbientRecovery();
      set({
        ...silent,
        status: "listening",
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
    setAudioLevel: (level, split) =>
      set({ audioLevel: level, audioLevelMic: split?.mic ?? level, audioLevelSys: split?.system ?? 0 }),
    beginGenerating: (rawTranscript, durationSec) => {
      set({ ...silent, status: "generating", rawTranscript, durationSec, listeningStartedAt: null, errorMessage: null });
      keepRecovery();
    },
    setSuccess: ({ observationText, recordId, clipboardCopiedAt }) => {
      removeAmbientRecovery();
      set({ status: "success", observationText, recordId, clipboardCopiedAt, errorMessage: null, instructionFeedback: null });
    },
    setError: (errorMessage) => {
      set({ ...silent, status: "error", errorMessage, listeningStartedAt: null });
      keepRecovery();
    },
    cancelToIdle: () => backToIdle(get().modelName),
    resetToIdle: () => backToIdle(get().selectedModelId ? get().modelName : "Auto"),
    loadFromHistory: ({ recordId, observationText, rawTranscript, modelName }) => {
      removeAmbientRecovery();
      set((state) => ({
        ...silent,
        status: "success",
        recordId,
        observationText,
        rawTranscript,
        modelName: modelName ?? state.modelName,
        errorMessage: null,
        listeningStartedAt: null,
        instructionFeedback: null,
      }));
    },
    restoreRecoverable: ({ recordingSessionId, durationSec, modelName }) =>
      set({
        ...silent,
        status: "error",
        recordingSessionId,
        durationSec,
        modelName,
        errorMessage: AMBIENT_RECOVERABLE_MESSAGE,
        listeningStartedAt: null,
      }),
  };
});
