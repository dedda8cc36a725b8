// What a data event is, how one received from the backend is read, and how it
// is applied to the sink of this page. Frames of the recognition socket's peer
// traffic may look alike; they are never data events.
import type { Activity, Occupant, OccupancySlot, RecordMode } from "@/shared/model";
import { recordModeForMode } from "@/shared/model";

export interface DataEventDocument {
  id: string;
  [field: string]: unknown;
}

export type DataEvent =
  | { type: "document.created" | "document.updated"; document: DataEventDocument }
  | { type: "document.deleted"; documentId: string }
  | { type: "activity.created" | "activity.updated"; activity: Activity }
  | { type: "occupancy.changed"; slot: OccupancySlot; occupant: Occupant | null };

export const DATA_EVENT_TYPES = [
  "document.created",
  "document.updated",
  "document.deleted",
  "activity.created",
  "activity.updated",
  "occupancy.changed",
] as const;

export const PEER_FRAME_TYPES = [
  "peer_event",
  "peer_connected",
  "peer_disconnected",
  "peer_state",
  "mode_changed",
  "orb",
  "relay",
  "animation",
] as const;

/** An activity-rail entry made from an activity of another device. */
export interface ActivitySummary {
  id: string;
  kind: RecordMode;
  summary: string;
  createdAt: string;
  status: "live" | "done";
}

export interface DataEventHandlers {
  upsertDocument(document: DataEventDocument): void;
  removeDocument(documentId: string): void;
  upsertActivity(entry: ActivitySummary, documentId: string | null): void;
  occupancyChanged?(slot: OccupancySlot, occupant: Occupant | null): void;
}

const SUMMARY_MAX_CHARS = 140;
export const LIVE_SUMMARY = "En cours…";
export const EMPTY_SUMMARY = "Dictée";

type Fields = Record<string, unknown>;

const isPlainObject = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);

const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

function withId(value: unknown): Fields | null {
  return isPlainObject(value) && nonEmptyText(value.id) ? value : null;
}

export function parseDataEvent(value: unknown): DataEvent | null {
  if (!isPlainObject(value)) return null;
  const type = value.type;
  if (!nonEmptyText(type)) return null;
  if ((PEER_FRAME_TYPES as readonly string[]).includes(type)) return null;
  switch (type) {
    case "document.created":
    case "document.updated": {
      const document = withId(value.document ?? value.payload);
      return document ? { type, document: document as DataEventDocument } : null;
    }
    case "document.deleted": {
      const documentId = nonEmptyText(value.documentId) ? value.documentId : nonEmptyText(value.document_id) ? value.document_id : null;
      return documentId ? { type, documentId } : null;
    }
    case "activity.created":
    case "activity.updated": {
      const activity = withId(value.activity ?? value.payload);
      return activity ? { type, activity: activity as unknown as Activity } : null;
    }
    case "occupancy.changed": {
      const slot = value.slot;
      if (slot !== "ambient" && slot !== "classic") return null;
      const occupant = isPlainObject(value.occupant) ? (value.occupant as unknown as Occupant) : null;
      return { type, slot, occupant };
    }
    default:
      return null;
  }
}

export function activitySummaryOf(activity: Activity): ActivitySummary {
  const live = activity.status !== "stopped";
  let summary = LIVE_SUMMARY;
  if (!live) {
    const committed = typeof activity.committedText === "string" ? activity.committedText : "";
    const source = committed !== "" ? committed : typeof activity.liveText === "string" ? activity.liveText : "";
    summary = source.replace(/\s+/g, " ").trim().slice(0, SUMMARY_MAX_CHARS) || EMPTY_SUMMARY;
  }
  return {
    id: activity.id,
    kind: recordModeForMode(activity.mode),
    summary,
    createdAt: activity.startedAt,
    status: live ? "live" : "done",
  };
}

export function applyDataEvent(event: DataEvent, handlers: DataEventHandlers): void {
  switch (event.type) {
    case "document.created":
    case "document.updated":
      handlers.upsertDocument(event.document);
      return;
    case "document.deleted":
      handlers.removeDocument(event.documentId);
      return;
    case "activity.created":
    case "activity.updated":
      handlers.upsertActivity(activitySummaryOf(event.activity), event.activity.documentId ?? null);
      return;
    case "occupancy.changed":
      handlers.occupancyChanged?.(event.slot, event.occupant);
  }
}
