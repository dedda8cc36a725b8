import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { settingsStore } from "@/features/settings";
import { useDesktopSystemSync } from "../use-desktop-system-sync";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.restoreAllMocks();
});

describe("useDesktopSystemSync", () => {
  it.each([
    ["the entry is gone", () => false, true, false],
    ["the entry exists", () => true, false, true],
    ["the read fails", () => Promise.reject("D-Bus indisponible"), true, true],
  ])("when %s, stores the system's answer only", async (_name, isEnabled, stored, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    settingsStore.setState({ launchAtStartup: stored });
    fake = installFakeBridge({ handlers: { get_platform: () => "linux", "plugin:autostart|is_enabled": isEnabled } });
    renderHook(() => useDesktopSystemSync());
    await vi.waitFor(() => expect(fake!.calls.some((call) => call.name === "plugin:autostart|is_enabled")).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(settingsStore.getState().launchAtStartup).toBe(expected);
    expect(fake.calls.some((call) => call.name === "set_dock_visible")).toBe(false);
  });
});
