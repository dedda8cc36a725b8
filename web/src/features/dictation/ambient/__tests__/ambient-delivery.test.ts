// Where an observation goes when no consultation session takes it: the open
// document, else a new one in the main window, else the main window from the widget.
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
    expect(await deliverAmbientObservation("Examen normal.", "rec-1")).toEqual({ copiedAt: null, delivered: true });
    expect(calls.observations).toEqual(["Examen normal."]);
  });

  it("without a document in the main window, opens one and the observation goes there", async () => {
    const opener = vi.fn();
    getPageDelivery().setPendingObservationOpener(opener);
    expect(await deliverAmbientObservation("Examen normal.", "rec-1")).toEqual({ copiedAt: null, delivered: false });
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
    await deliverAmbientObservation("Examen normal.", "rec-2");
    expect(handOff).toHaveBeenCalledWith({ observationText: "Examen normal.", recordId: "rec-2" });
    expect(opener).not.toHaveBeenCalled();
  });
});
