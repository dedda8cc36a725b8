import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { settingsStore } from "@/features/settings";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import type { SpeechMikeDiagnostics } from "../adapter";
import { AudioDevicesSettings } from "../audio-devices-settings";
import { diagnosticText } from "../diagnostics-text";
import { speechMikeStore } from "../store";

const MAIN = { vendorId: 0x0911, productId: 0x0c1c, usagePage: 0xffa0, usage: 1, path: "/dev/hidraw1" };
const DIAGNOSTICS: SpeechMikeDiagnostics = {
  status: "connected",
  devices: [
    {
      vendorId: 0x0911,
      productId: 0x0c1c,
      usagePage: 0xffa0,
      usage: 1,
      product: "SpeechMike",
      supported: true,
      reason: "Compatible (collection HID vendeur)",
    },
    {
      vendorId: 0x0911,
      productId: 0x0c1c,
      usagePage: 1,
      usage: 4,
      product: null,
      supported: false,
      reason: "Collection HID secondaire (gamepad/pédale) — ignorée",
    },
  ],
  opened: MAIN,
  listening: [MAIN, { ...MAIN, usagePage: 1, usage: 4, path: "/dev/hidraw2" }],
  reportsReceived: 7,
  lastReportHex: "80 00 01",
  lastReportSource: "0xffa0/1",
  lastSwitch: null,
};

describe("diagnosticText", () => {
  it("lays out every line for support", () => {
    expect(diagnosticText(DIAGNOSTICS, true)).toBe(
      [
        "Velkaro Tolvek — diagnostic SpeechMike",
        "Statut: connected",
        "Plateforme: desktop (hidapi)",
        "Collection vendeur ouverte: 0x0911:0x0c1c usage=0xffa0/1 path=/dev/hidraw1",
        "Collections écoutées:",
        "  · 0xffa0/1 (0x0c1c) path=/dev/hidraw1",
        "  · 0x0001/4 (0x0c1c) path=/dev/hidraw2",
        "Rapports bruts reçus: 7",
        "Dernier rapport: 80 00 01 (source 0xffa0/1)",
        "Dernière bascule: aucune",
        "",
        "Périphériques Philips vus:",
        "- 0x0911:0x0c1c usage=0xffa0/1 « SpeechMike » → OK (Compatible (collection HID vendeur))",
        "- 0x0911:0x0c1c usage=0x0001/4 → rejeté (Collection HID secondaire (gamepad/pédale) — ignorée)",
        "",
      ].join("\n"),
    );
    const empty = diagnosticText(
      { ...DIAGNOSTICS, opened: null, listening: [], devices: [], lastReportHex: null, lastReportSource: null },
      false,
    );
    expect(empty).toContain("Plateforme: web (WebHID)\nCollection vendeur ouverte: aucune\nCollections écoutées:\n  aucune\n");
    expect(empty).toContain("Dernier rapport: aucun\n");
    expect(empty.endsWith("Périphériques Philips vus:\n- Aucun périphérique Philips vu à l’énumération.\n")).toBe(true);
  });
});

describe("AudioDevicesSettings on the desktop", () => {
  let fake: FakeBridge;
  let diagnosticsAsked = 0;

  beforeEach(() => {
    vi.useFakeTimers();
    diagnosticsAsked = 0;
    fake = installFakeBridge({
      handlers: {
        speechmike_get_diagnostics: () => {
          diagnosticsAsked += 1;
          return DIAGNOSTICS;
        },
      },
    });
    settingsStore.getState().resetDeviceButtons();
    speechMikeStore.getState().setDetection({
      status: "connected",
      device: { vendorId: 0x0911, productId: 3100, model: "SpeechMike III / Premium (filaire)", transport: "hid-native" },
      message: null,
    });
  });

  afterEach(() => {
    fake.uninstall();
    vi.useRealTimers();
    speechMikeStore.getState().setDetection({ status: "none", device: null, message: null });
  });

  it("offers the device actions only, and polls the diagnostics every second while shown", async () => {
    settingsStore.getState().setDeviceButton("play", "copyTranscript");
    render(<AudioDevicesSettings show="speechmike" />);
    expect(screen.getByTestId("speechmike-status").textContent).toContain("SpeechMike III / Premium (filaire)");
    const play = screen.getByTestId<HTMLSelectElement>("speechmike-button-play");
    expect(play.value).toBe("none");
    expect(Array.from(play.options, (o) => o.value)).toEqual([
      "none",
      "pushToTalk",
      "toggleDictation",
      "switchMode",
      "confirmEdit",
      "cancelEdit",
    ]);
    fireEvent.change(screen.getByTestId("speechmike-button-f3"), { target: { value: "toggleDictation" } });
    expect(settingsStore.getState().deviceButtons.f3).toBe("toggleDictation");

    fireEvent.click(screen.getByTestId("speechmike-diagnostics-toggle"));
    await act(async () => undefined);
    expect(diagnosticsAsked).toBe(1);
    expect(screen.getByTestId("speechmike-diagnostics-summary").textContent).toContain("Rapports reçus : 7");
    expect(screen.getByTestId("speechmike-diagnostics-summary").textContent).toContain("Écoute aussi : 0x0001/4");
    await act(async () => void vi.advanceTimersByTime(3000));
    expect(diagnosticsAsked).toBe(4);

    fireEvent.click(screen.getByTestId("speechmike-diagnostics-toggle"));
    await act(async () => void vi.advanceTimersByTime(3000));
    expect(diagnosticsAsked).toBe(4);
  });
});
