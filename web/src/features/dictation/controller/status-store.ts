// The status of the classic dictation of the main window: what the layout,
// the orb and the overlay show. Every change answers a new state.
import { create } from "zustand";

export type DictationStatus = "idle" | "recording" | "processing" | "error";

interface DictationStatusFields {
  status: DictationStatus;
  transcript: string;
  partialTranscript: string;
  errorMessage: string | null;
  audioLevel: number;
  duration: number;
  selectedDeviceId: string | null;
  historyVersion: number;
}

export interface DictationStatusState extends DictationStatusFields {
  setStatus: (status: DictationStatus) => void;
  appendTranscript: (text: string) => void;
  setTranscript: (text: string) => void;
  setPartialTranscript: (text: string) => void;
  setError: (message: string) => void;
  clearError: () => void;
  setAudioLevel: (level: number) => void;
  setDuration: (seconds: number) => void;
  setSelectedDevice: (deviceId: string | null) => void;
  clearTranscript: () => void;
  bumpHistoryVersion: () => void;
  reset: () => void;
}

const initialStatus = (): DictationStatusFields => ({
  status: "idle",
  transcript: "",
  partialTranscript: "",
  errorMessage: null,
  audioLevel: 0,
  duration: 0,
  selectedDeviceId: null,
  historyVersion: 0,
});

export const dictationStatusStore = create<DictationStatusState>()((set) => ({
  ...initialStatus(),
  setStatus: (status) => set(status === "idle" ? { status, audioLevel: 0, partialTranscript: "" } : { status }),
  appendTranscript: (text) =>
    set(({ transcript }) => ({ transcript: transcript === "" ? text : `${transcript} ${text}`, partialTranscript: "" })),
  setTranscript: (text) => set({ transcript: text, partialTranscript: "" }),
  setPartialTranscript: (text) => set({ partialTranscript: text }),
  setError: (message) => set({ status: "error", errorMessage: message }),
  clearError: () => set(({ status }) => ({ errorMessage: null, status: status === "error" ? "idle" : status })),
  setAudioLevel: (level) => set({ audioLevel: level }),
  setDuration: (seconds) => set({ duration: seconds }),
  setSelectedDevice: (deviceId) => set({ selectedDeviceId: deviceId }),
  clearTranscript: () => set({ transcript: "", partialTranscript: "" }),
  bumpHistoryVersion: () => set(({ historyVersion }) => ({ historyVersion: historyVersion + 1 })),
  reset: () => set(initialStatus()),
}));
