import { beforeEach, describe, expect, it, vi } from "vitest";

const live = { classic: null as { id: string } | null, ambient: null as { id: string } | null };
const stop = vi.fn(async () => undefined);
vi.mock("@/features/dictation", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/features/dictation")>()),
  getRecordingOrchestrator: () => ({ getLiveInAppClassic: () => live.classic, getLiveInAppAmbient: () => live.ambient, stop }),
}));

const { documentActivityStore } = await import("@/features/dictation");
const { documentsStore } = await import("@/features/documents");
const { toastStore } = await import("@/shared/ui");
const { dataEventHandlers } = await import("../device-sync");

const doc = (updatedAt: string, title: string) => ({
  id: "d1",
  documentType: "tolvek",
  title,
  textContent: "x",
  htmlContent: "<p>x</p>",
  createdAt: "2026-01-01T00:00:00.000Z",
  updatedAt,
  status: "draft",
});

describe("data-event handlers of the page", () => {
  beforeEach(() => {
    documentsStore.setState({ documents: [], openDocumentId: null });
    documentActivityStore.getState().resetForDocument();
    toastStore.setState({ toasts: [] });
    live.classic = null;
    live.ambient = null;
    stop.mockClear();
  });

  it("takes a newer document version and never an older one", () => {
    const handlers = dataEventHandlers();
    handlers.upsertDocument(doc("2026-01-01T10:00:00.000Z", "Deux"));
    handlers.upsertDocument(doc("2026-01-01T09:00:00.000Z", "Un"));
    expect(documentsStore.getState().documentById("d1")?.title).toBe("Deux");
    handlers.upsertDocument(doc("2026-01-01T11:00:00.000Z", "Trois"));
    expect(documentsStore.getState().documentById("d1")?.title).toBe("Trois");
    handlers.upsertDocument({ id: "" });
    handlers.removeDocument("d1");
    expect(documentsStore.getState().documents).toEqual([]);
  });

  it("puts an activity on the rail only for the open document", () => {
    const handlers = dataEventHandlers();
    documentsStore.getState().setOpenDocumentId("open");
    const entry = { id: "a1", kind: "voice_dictation" as const, summary: "En cours…", createdAt: "t", status: "live" as const };
    handlers.upsertActivity(entry, "other");
    handlers.upsertActivity(entry, null);
    expect(documentActivityStore.getState().activities).toEqual([]);
    handlers.upsertActivity(entry, "open");
    expect(documentActivityStore.getState().activities).toEqual([entry]);
  });

  it("keeps what the rail knows of a session: its history record, and a finished state", () => {
    const handlers = dataEventHandlers();
    documentsStore.getState().setOpenDocumentId("open");
    documentActivityStore
      .getState()
      .setActivities([{ id: "a1", kind: "voice_dictation", summary: "Texte", createdAt: "t", status: "done", historyRecordId: "rec-1" }]);
    handlers.upsertActivity({ id: "a1", kind: "voice_dictation", summary: "En cours…", createdAt: "t", status: "live" }, "open");
    expect(documentActivityStore.getState().activities[0]).toMatchObject({ status: "done", summary: "Texte" });
    handlers.upsertActivity({ id: "a1", kind: "voice_dictation", summary: "Texte final", createdAt: "t", status: "done" }, "open");
    expect(documentActivityStore.getState().activities[0]).toMatchObject({ summary: "Texte final", historyRecordId: "rec-1" });
  });

  it("stops the live session of the slot taken by another workstation, with a toast", () => {
    const handlers = dataEventHandlers();
    live.classic = { id: "live-1" };
    const occupant = { workstationKind: "web-mobile", mode: "dictation" as const, surface: "in-app" as const, activityId: "x" };
    handlers.occupancyChanged!("classic", null);
    handlers.occupancyChanged!("classic", { ...occupant, workstationId: "ws-web-desktop" });
    expect(stop).not.toHaveBeenCalled();
    handlers.occupancyChanged!("classic", { ...occupant, workstationId: "ws-web-mobile" });
    expect(stop).toHaveBeenCalledExactlyOnceWith("live-1");
    expect(toastStore.getState().toasts.map((entry) => entry.title)).toEqual(["Dictée reprise ailleurs"]);
    handlers.occupancyChanged!("ambient", { ...occupant, mode: "consultation", workstationId: "ws-web-mobile" });
    expect(stop).toHaveBeenCalledTimes(1);
  });
});
