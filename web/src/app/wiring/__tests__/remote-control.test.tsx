import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DesktopPairingDialog, formatCountdown } from "@/features/remote";
import { detectOs, finishPhoneSessionInApp, machineDisplayName } from "../remote-control";

describe("the machine this computer announces", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "Anne", "macOS", "MacBook de Anne"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", " Paul ", "Windows", "PC Windows de Paul"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "", "Linux", "Ordinateur"],
    ["Robot", null, "Ordinateur", "Ordinateur"],
  ])("%s", (userAgent, firstName, os, name) => {
    expect(detectOs(userAgent)).toBe(os);
    expect(machineDisplayName(firstName, userAgent)).toBe(name);
  });
});

describe("DesktopPairingDialog", () => {
  const base = {
    pairingId: "p",
    machineName: "Ordinateur de Anne",
    correct: 42,
    expiresAt: Date.now() + 59_500,
    fingerprint: "AB CD EF 01",
  };

  it("shows the number, then asks to confirm after the right tap", () => {
    const onConfirm = vi.fn();
    const onRefuse = vi.fn();
    const { rerender } = render(<DesktopPairingDialog pairing={{ ...base, phase: "showing" }} onConfirm={onConfirm} onRefuse={onRefuse} />);
    expect(screen.getByTestId("desktop-pairing-code").textContent).toBe("42");
    expect(screen.queryByTestId("desktop-pairing-confirm")).toBeNull();
    rerender(<DesktopPairingDialog pairing={{ ...base, phase: "confirm" }} onConfirm={onConfirm} onRefuse={onRefuse} />);
    expect(screen.queryByTestId("desktop-pairing-code")).toBeNull();
    fireEvent.click(screen.getByTestId("desktop-pairing-confirm"));
    fireEvent.click(screen.getByTestId("desktop-pairing-refuse"));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onRefuse).toHaveBeenCalled();
  });

  it("counts down in minutes and seconds", () => {
    expect([59_001, 60_000, 500, -3].map(formatCountdown)).toEqual(["1:00", "1:00", "0:01", "0:00"]);
  });
});

describe("the phone's final text in this window", () => {
  const delivery = (liveSession: boolean, openDocument: boolean) => ({
    commitLiveDictation: vi.fn(async () => true),
    deliverToLiveRewrite: vi.fn(async () => liveSession),
    deliverOrStashObservation: vi.fn(() => openDocument),
    openDocumentForPendingObservation: vi.fn(),
  });

  it.each([
    // mode, a live session of this window, an open document, text → handed over, a document opened for it
    ["consultation", true, false, "Observation", false, false],
    ["consultation", false, true, "Observation", true, false],
    ["consultation", false, false, "Observation", true, true],
    ["consultation", false, false, "  ", false, false],
    ["assistant", false, false, "Reformule", false, false],
  ] as const)("%s, live session %s, open document %s, text %j", async (mode, live, open, text, handedOver, opened) => {
    const fake = delivery(live, open);
    await finishPhoneSessionInApp(fake, text, mode, "rec-1");
    expect(fake.deliverToLiveRewrite).toHaveBeenCalledWith(
      text,
      "rec-1",
      mode === "assistant" ? { instruction: text } : { consultation: true },
    );
    expect(fake.deliverOrStashObservation).toHaveBeenCalledTimes(handedOver ? 1 : 0);
    expect(fake.openDocumentForPendingObservation).toHaveBeenCalledTimes(opened ? 1 : 0);
  });

  it("commits a dictation to its live activity", async () => {
    const fake = delivery(false, false);
    await finishPhoneSessionInApp(fake, "Texte", "dictation", null);
    expect(fake.commitLiveDictation).toHaveBeenCalledWith("Texte", null);
    expect(fake.deliverToLiveRewrite).not.toHaveBeenCalled();
  });
});
