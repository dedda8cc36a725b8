// One dictation session on one surface. Values are never mutated: every change
// answers a new activity, so a copy handed to a listener or a data event stays
// what it was when it was sent.
import type { ActivitySurface, DictationMode } from "./modes";

export type ActivityStatus = "recording" | "generating" | "stopped";
export type LiveTextPhase = "partial" | "committed" | "generated";

export interface Activity {
  id: string;
  mode: DictationMode;
  surface: ActivitySurface;
  workstationId: string;
  workstationKind: string;
  documentId: string | null;
  startedAt: string;
  endedAt: string | null;
  seedText: string;
  liveText: string;
  committedText: string;
  status: ActivityStatus;
}

export interface NewActivityFields {
  id: string;
  mode: DictationMode;
  surface: ActivitySurface;
  workstationId: string;
  workstationKind: string;
  documentId?: string | null;
  startedAt: string;
  seedText?: string;
}

export const IN_APP_NEEDS_DOCUMENT = "Une activité in-app exige un document.";
export const OUT_OF_APP_HAS_NO_DOCUMENT = "Une activité hors-app n’a pas de document Tolvek.";
export const STOPPED_ACTIVITY_WRITE = "Impossible d’écrire dans une activité arrêtée.";

export function createActivity(fields: NewActivityFields): Activity {
  const documentId = fields.documentId ?? null;
  if (fields.surface === "in-app" && !documentId) throw new Error(IN_APP_NEEDS_DOCUMENT);
  if (fields.surface === "out-of-app" && documentId) throw new Error(OUT_OF_APP_HAS_NO_DOCUMENT);
  return {
    id: fields.id,
    mode: fields.mode,
    surface: fields.surface,
    workstationId: fields.workstationId,
    workstationKind: fields.workstationKind,
    documentId,
    startedAt: fields.startedAt,
    endedAt: null,
    seedText: fields.seedText ?? "",
    liveText: "",
    committedText: "",
    status: "recording",
  };
}

const STARTS_WITH_SPACE = /^\s/;
const ENDS_WITH_SPACE = /\s$/;

/** The text the document shows: what was there when the session began, then what was dictated. */
export function composeActivityText(activity: Pick<Activity, "seedText" | "liveText">): string {
  const { seedText, liveText } = activity;
  if (seedText === "") return liveText;
  if (liveText === "") return seedText;
  const joiner = ENDS_WITH_SPACE.test(seedText) || STARTS_WITH_SPACE.test(liveText) ? "" : " ";
  return `${seedText}${joiner}${liveText}`;
}

const after = (committed: string, text: string) => (committed === "" ? text : `${committed} ${text}`).trim();

export function applyActivityText(activity: Activity, text: string, phase: LiveTextPhase): Activity {
  if (activity.status === "stopped") throw new Error(STOPPED_ACTIVITY_WRITE);
  switch (phase) {
    case "partial":
      return { ...activity, liveText: after(activity.committedText, text) };
    case "committed": {
      const committedText = after(activity.committedText, text);
      return { ...activity, committedText, liveText: committedText };
    }
    case "generated":
      return { ...activity, status: "generating", committedText: text, liveText: text };
  }
}

export function stopActivity(activity: Activity, endedAt: string): Activity {
  return {
    ...activity,
    status: "stopped",
    endedAt,
    liveText: activity.committedText !== "" ? activity.committedText : activity.liveText,
  };
}

const blank = (text: string) => text.replace(/\u00a0/g, " ").trim();

/**
 * Whether the live text may replace what the document holds. A session that
 * began on an empty document only ever extends the stored text, so an edit the
 * user typed meanwhile is never overwritten.
 */
export function canWriteLiveText(existing: string, seedText: string, composed: string): boolean {
  const stored = blank(existing);
  if (stored === "" || blank(seedText) !== "") return true;
  const written = blank(composed);
  return written !== "" && written.startsWith(stored);
}
