// What the home screen and the document page need to show of an in-app
// session: the text it has committed and the text it shows live.
import { composeActivityText, type Activity, type RecordMode } from "@/shared/model";
import type { DictationMode } from "@/features/settings";

export interface ActivityTextParts {
  committed: string;
  live: string;
}

export function splitActivityText(activity: Pick<Activity, "seedText" | "committedText" | "liveText">): ActivityTextParts {
  return {
    committed: composeActivityText({ seedText: activity.seedText, liveText: activity.committedText }),
    live: composeActivityText({ seedText: activity.seedText, liveText: activity.liveText }),
  };
}

/** The record mode of the settings' default dictation mode. */
export const SETTINGS_RECORD_MODES: Record<DictationMode, RecordMode> = {
  dictation: "voice_dictation",
  assistant: "assistant",
};
