import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DesktopPairingDialog, formatCountdown } from "@/features/remote";
import { detectOs, machineDisplayName } from "../remote-control";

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
  const base = { pairingId: "p", machineName: "Ordinateur de Anne", correct: 42, expiresAt: Date.now() + 59_500, fingerprint: "AB CD EF 01" };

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
