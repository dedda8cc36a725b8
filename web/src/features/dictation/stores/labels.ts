// The names of record modes in lists and rails, and what a refused start says.
import { OCCUPANCY_CONFLICT_MESSAGE, type DictationMode, type RecordMode } from "@/shared/model";
import type { StartSessionResult } from "../session/orchestrator";

export const ACTIVITY_KIND_LABELS: Record<RecordMode, string> = {
  voice_dictation: "Dictée vocale",
  assistant: "Assistant IA",
  ambient_transcription: "Consultation",
};

export type RailTab = "dictation" | "consultation";

export function railTabForMode(mode: DictationMode | string): RailTab {
  return mode === "consultation" ? "consultation" : "dictation";
}

export const ALREADY_RECORDING_MESSAGE = "Une dictée est déjà en cours.";
export const IN_APP_CONTROLS_DISABLED_MESSAGE = "Les commandes in-app sont indisponibles pendant une dictée hors application.";

export function startRefusalMessage(result: Pick<StartSessionResult, "status">): string {
  if (result.status === "occupancy-conflict") return OCCUPANCY_CONFLICT_MESSAGE;
  if (result.status === "already-recording") return ALREADY_RECORDING_MESSAGE;
  return IN_APP_CONTROLS_DISABLED_MESSAGE;
}

export function outOfAppRefusalMessage(result: Pick<StartSessionResult, "status">): string {
  return result.status === "occupancy-conflict" ? OCCUPANCY_CONFLICT_MESSAGE : ALREADY_RECORDING_MESSAGE;
}
