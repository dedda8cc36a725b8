// The four looks of the dictation orb, read from the classic dictation's
// status and its session stage. Every screen with an orb shows the same look
// for the same dictation, wherever it was started.
import { settingsStore, type DictationMode } from "@/features/settings";
import { dictationStatusStore, type DictationStatus } from "../controller/status-store";
import { dictationSessionStore, type DictationStage } from "../stores/dictation-session-store";

export type OrbState = "idle" | "recording" | "transcribing" | "structuring";

export function orbStateFor(status: DictationStatus, stage: DictationStage, mode: DictationMode): OrbState {
  if (status === "recording") return "recording";
  if (status !== "processing") return "idle";
  if (stage === "structuring") return "structuring";
  if (stage === "transcribing") return "transcribing";
  // Post-processing is over but the delivery still runs: an assistant
  // dictation is still being written by the assistant.
  return mode === "assistant" && stage === "done" ? "structuring" : "transcribing";
}

export function useOrbState(): { orbState: OrbState; level: number } {
  const status = dictationStatusStore((state) => state.status);
  const level = dictationStatusStore((state) => state.audioLevel);
  const stage = dictationSessionStore((state) => state.stage);
  const mode = settingsStore((state) => state.mode);
  return { orbState: orbStateFor(status, stage, mode), level };
}
