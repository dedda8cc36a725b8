// What the user dictates in, and how that choice is named to the backend: the
// record mode of the history and the occupancy slot that keeps one account
// from running two dictations of the same kind at once.

export type DictationMode = "dictation" | "assistant" | "consultation";
export type RecordMode = "voice_dictation" | "assistant" | "ambient_transcription";
export type OccupancySlot = "classic" | "ambient";
export type ActivitySurface = "in-app" | "out-of-app";

/** Values that arrive from elsewhere (settings, peers) may be anything: they read as a plain dictation. */
export function recordModeForMode(mode: DictationMode | string): RecordMode {
  if (mode === "assistant") return "assistant";
  if (mode === "consultation") return "ambient_transcription";
  return "voice_dictation";
}

export function occupancySlotForMode(mode: DictationMode | string): OccupancySlot {
  return mode === "consultation" ? "ambient" : "classic";
}

/** The record modes whose text is written by the assistant from what was said, rather than taken down as said. */
export function isRewriteRecordMode(mode: RecordMode | string): boolean {
  return mode === "assistant" || mode === "ambient_transcription";
}
