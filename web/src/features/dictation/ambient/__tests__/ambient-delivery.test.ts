// Where an observation goes when no consultation session takes it: its own
// document only, else (without one) the open document, else a new one in the
// main window, else the main window from the widget.
import { afterEach, describe, expect, it, vi } from "vitest";
import { getPageDelivery } from "../../controller/delivery";
import { setActiveDocumentTarget } from "../../controller/document-target";
import { fakeDocumentTarget } from "../../controller/__tests__/fake-target";
import { deliverAmbientObservation, registerAmbientWidgetHandOff } from "../ambient-delivery";

afterEach(() => {
  setActiveDocumentTarget(null);
  getPageDelivery().setPendingObservationOpener(null);
  registerAmbientWidgetHandOff(null);
  window.history.replaceState(null, "", "/");
});

describe("deliverAmbientObservation", () => {
  it("goes into the open document", async () => {
    const { target, calls } = fakeDocumentTarget("doc-1", "Motif : toux.");
    setActiveDocumentTarget(target);
    expect(await deliverAmbientObservation("Examen normal.", "rec-1")).toEqual({ deliveredTo: "document" });
    expect(calls.observations).toEqual(["Examen normal."]);
  });

  it("without a document in the main window, opens one and the observation goes there", async () => {
    const opener = vi.fn();
    getPageDelivery().setPendingObservationOpener(opener);
    expect(await deliverAmbientObservation("Examen normal.", "rec-1")).toEqual({ deliveredTo: "history" });
    expect(opener).toHaveBeenCalledTimes(1);
    const { target, calls } = fakeDocumentTarget("new-doc");
    setActiveDocumentTarget(target);
    expect(getPageDelivery().flushPendingObservation()).toBe(true);
    expect(calls.observations).toEqual(["Examen normal."]);
  });

  it("in the widget, hands it to the main window instead of opening a document", async () => {
    window.history.replaceState(null, "", "/?view=ambient-widget");
    const opener = vi.fn();
    const handOff = vi.fn();
    getPageDelivery().setPendingObservationOpener(opener);
    registerAmbientWidgetHandOff(handOff);
    expect(await deliverAmbientObservation("Examen normal.", "rec-2")).toEqual({ deliveredTo: "main-window" });
    expect(handOff).toHaveBeenCalledWith({ observationText: "Examen normal.", recordId: "rec-2" });
    expect(opener).not.toHaveBeenCalled();
  });

  it("of a consultation with its document, waits for that document while another patient's is open", async () => {
    const opener = vi.fn();
    getPageDelivery().setPendingObservationOpener(opener);
    const other = fakeDocumentTarget("doc-z", "Autre patient.");
    setActiveDocumentTarget(other.target);
    const outcome = await deliverAmbientObservation("Examen normal.", "rec-3", { documentId: "doc-y", activityId: null });
    expect(outcome).toEqual({ deliveredTo: "history" });
    expect(other.calls.observations).toEqual([]);
    expect(getPageDelivery().pendingObservationDocument()).toBe("doc-y");
    expect(opener).toHaveBeenCalledTimes(1);
    expect(getPageDelivery().flushPendingObservation()).toBe(false);
    const own = fakeDocumentTarget("doc-y");
    setActiveDocumentTarget(own.target);
    expect(getPageDelivery().flushPendingObservation()).toBe(true);
    expect(own.calls.observations).toEqual(["Examen normal."]);
    expect(other.calls.observations).toEqual([]);
  });
});
