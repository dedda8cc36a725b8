import { describe, expect, it } from "vitest";
import type { Activity } from "@/shared/model";
import { activitySummaryOf, applyDataEvent, parseDataEvent, type DataEventHandlers } from "../data-event";

const activity = (fields: Partial<Activity> = {}): Activity => ({
  id: "act-1",
  mode: "dictation",
  surface: "in-app",
  workstationId: "ws-1",
  workstationKind: "desktop",
  documentId: "doc-1",
  startedAt: "2026-12-16T10:00:00.000Z",
  endedAt: null,
  seedText: "",
  liveText: "",
  committedText: "",
  status: "recording",
  ...fields,
});

describe("parseDataEvent", () => {
  const occupant = { workstationId: "ws-2", workstationKind: "desktop", mode: "dictation", surface: "in-app", activityId: "a" };
  it.each([
    ["document.created", { type: "document.created", document: { id: "d" } }, { type: "document.created", document: { id: "d" } }],
    [
      "document.updated from payload",
      { type: "document.updated", payload: { id: "d", title: "T" } },
      { type: "document.updated", document: { id: "d", title: "T" } },
    ],
    ["document.deleted", { type: "document.deleted", documentId: "d" }, { type: "document.deleted", documentId: "d" }],
    [
      "document.deleted with document_id only",
      { type: "document.deleted", document_id: "d" },
      { type: "document.deleted", documentId: "d" },
    ],
    ["activity.created", { type: "activity.created", activity: { id: "a" } }, { type: "activity.created", activity: { id: "a" } }],
    [
      "activity.updated from payload",
      { type: "activity.updated", payload: { id: "a" } },
      { type: "activity.updated", activity: { id: "a" } },
    ],
    [
      "occupancy.changed",
      { type: "occupancy.changed", slot: "classic", occupant },
      { type: "occupancy.changed", slot: "classic", occupant },
    ],
    [
      "occupancy.changed freed",
      { type: "occupancy.changed", slot: "ambient" },
      { type: "occupancy.changed", slot: "ambient", occupant: null },
    ],
  ])("reads %s", (_name, value, expected) => {
    expect(parseDataEvent(value)).toEqual(expected);
  });

  it.each([
    ["null", null],
    ["an array", [{ type: "document.deleted", documentId: "d" }]],
    ["a text", "document.deleted"],
    ["no type", { documentId: "d" }],
    ["an unknown type", { type: "document.moved", documentId: "d" }],
    ["a relay frame carrying a document", { type: "relay", document: { id: "d" } }],
    ["a peer_state frame carrying a document", { type: "peer_state", document: { id: "d" } }],
    ["a document without id", { type: "document.created", document: { title: "T" } }],
    ["a document with an empty id", { type: "document.updated", document: { id: "" } }],
    ["a deletion with an empty id", { type: "document.deleted", documentId: "", document_id: "" }],
    ["an activity with a numeric id", { type: "activity.created", activity: { id: 7 } }],
    ["a slot in the wrong case", { type: "occupancy.changed", slot: "Classic", occupant }],
    ["no slot", { type: "occupancy.changed", occupant }],
  ])("drops %s", (_name, value) => {
    expect(parseDataEvent(value)).toBeNull();
  });
});

describe("activitySummaryOf", () => {
  it.each([
    ["live", activity({ committedText: "Bonjour" }), "live", "En cours…"],
    [
      "stopped, committed text first",
      activity({ status: "stopped", committedText: "  Patient \n vu  ", liveText: "autre" }),
      "done",
      "Patient vu",
    ],
    ["stopped, live text when nothing committed", activity({ status: "stopped", liveText: "Texte\tlive" }), "done", "Texte live"],
    ["stopped and empty", activity({ status: "stopped", liveText: "   " }), "done", "Dictée"],
    ["cut to 140 characters", activity({ status: "stopped", committedText: "a".repeat(200) }), "done", "a".repeat(140)],
  ])("%s", (_name, value, status, summary) => {
    expect(activitySummaryOf(value)).toMatchObject({ id: "act-1", status, summary, createdAt: "2026-12-16T10:00:00.000Z" });
  });

  it("names the record mode of the activity", () => {
    expect(activitySummaryOf(activity({ mode: "consultation" })).kind).toBe("ambient_transcription");
    expect(activitySummaryOf(activity({ mode: "assistant" })).kind).toBe("assistant");
  });
});

describe("applyDataEvent", () => {
  it("routes each type to its handler, with the activity's document", () => {
    const calls: unknown[][] = [];
    const handlers: DataEventHandlers = {
      upsertDocument: (document) => calls.push(["upsert", document.id]),
      removeDocument: (id) => calls.push(["remove", id]),
      upsertActivity: (entry, documentId) => calls.push(["activity", entry.id, documentId]),
      occupancyChanged: (slot, occupant) => calls.push(["occupancy", slot, occupant]),
    };
    applyDataEvent({ type: "document.updated", document: { id: "d" } }, handlers);
    applyDataEvent({ type: "document.deleted", documentId: "d" }, handlers);
    applyDataEvent({ type: "activity.updated", activity: activity() }, handlers);
    applyDataEvent({ type: "occupancy.changed", slot: "ambient", occupant: null }, handlers);
    expect(calls).toEqual([
      ["upsert", "d"],
      ["remove", "d"],
      ["activity", "act-1", "doc-1"],
      ["occupancy", "ambient", null],
    ]);
    const { occupancyChanged: _dropped, ...withoutOccupancy } = handlers;
    expect(() => applyDataEvent({ type: "occupancy.changed", slot: "ambient", occupant: null }, withoutOccupancy)).not.toThrow();
  });
});
