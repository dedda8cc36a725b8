// The stage of the classic dictation after its recording: the workspace and
// the orb show it.
import { create } from "zustand";
import type { RecordMode } from "@/shared/model";

export type DictationStage = "idle" | "transcribing" | "structuring" | "done";

interface DictationSessionFields {
  stage: DictationStage;
  stageError: string | null;
  recordId: string | null;
  mode: RecordMode;
  sourceDevice: string;
  language: string | null;
  lastInstruction: string | null;
  raw: string;
  present: string;
}

export interface DictationSessionState extends DictationSessionFields {
  setStage: (stage: DictationStage, error?: string | null) => void;
  endSession: () => void;
}

const initialSession = (): DictationSessionFields => ({
  stage: "idle",
  stageError: null,
  recordId: null,
  mode: "voice_dictation",
  sourceDevice: "unknown",
  language: null,
  lastInstruction: null,
  raw: "",
  present: "",
});

export const dictationSessionStore = create<DictationSessionState>()((set) => ({
  ...initialSession(),
  setStage: (stage, error = null) => set({ stage, stageError: error }),
  endSession: () => set(initialSession()),
}));
