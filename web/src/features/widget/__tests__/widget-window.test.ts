import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { settingsStore } from "@/features/settings";
import { consumeAmbientWidgetPending, hideAmbientWidgetForPhone, showAmbientWidget, showAmbientWidgetForPhone } from "../widget-window";

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  bridge = installFakeBridge({
    label: "main",
    handlers: {
      "plugin:window|get_all_windows": () => ["main", "overlay", "ambient-widget"],
      "plugin:window|current_monitor": () => ({
        name: "x",
        size: { width: 1920, height: 1080 },
        position: { x: 0, y: 0 },
        scaleFactor: 1,
        workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } },
      }),
      screen_work_area_insets: () => ({ top: 0, right: 0, bottom: 40, left: 0 }),
    },
    fallback: () => null,
  });
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const windowCalls = () =>
  bridge.calls
    .filter((call) => call.name.startsWith("plugin:window|") && (call.args as { label?: string })?.label === "ambient-widget")
    .map((call) => [call.name.slice("plugin:window|".length), (call.args as { value?: unknown }).value]);

const autoStarts = () => bridge.emitted.filter((event) => event.event === "ambient-widget-auto-start").length;

describe("showAmbientWidget", () => {
  it("places the widget at the bottom right of the work area and makes it unfocusable before it maps, then pins it", async () => {
    await showAmbientWidget({ position: "bottom-right", forcePosition: true });
    const calls = windowCalls();
    expect(calls.map(([name]) => name)).toEqual([
      "set_always_on_top",
      "set_visible_on_all_workspaces",
      "set_size",
      "set_position",
      "set_focusable",
      "show",
    ]);
    expect(calls[3]![1]).toMatchObject({ x: 1920 - 24 - 300, y: 1080 - 40 - 24 - 248 });
    expect(calls[4]![1]).toBe(false);
    expect(bridge.calls.at(-1)!.name).toBe("pin_floating_windows_to_all_desktops");
  });

  it("with a start request: stores it and sends it again at 150 and 500 ms only while nobody took it", async () => {
    await showAmbientWidget({ autoStart: true });
    expect(autoStarts()).toBe(1);
    await vi.advanceTimersByTimeAsync(150);
    expect(autoStarts()).toBe(2);
    expect(consumeAmbientWidgetPending()).toBe("toggle");
    expect(consumeAmbientWidgetPending()).toBeNull();
    await vi.advanceTimersByTimeAsync(500);
    expect(autoStarts()).toBe(2);
  });

  it("does nothing more when the widget window is missing", async () => {
    bridge.handle("plugin:window|get_all_windows", () => ["main"]);
    await showAmbientWidget({ autoStart: true });
    expect(windowCalls()).toEqual([]);
    expect(autoStarts()).toBe(0);
  });
});

describe("the widget for a phone's consultation", () => {
  const settingsSent = () => bridge.emitted.filter((event) => event.event === "ambient-widget-settings").map((event) => event.payload);

  it("shows it at the settings' position even when movable, starts nothing, then sends the settings with the phone", async () => {
    settingsStore.setState({ ambientWidgetPosition: "top-left", ambientWidgetMovable: true, ambientTeleconsultation: true });
    await showAmbientWidgetForPhone();
    const calls = windowCalls();
    expect(calls.find(([name]) => name === "set_position")?.[1]).toMatchObject({ x: 24, y: 24 });
    expect(calls.at(-1)?.[0]).toBe("show");
    await vi.advanceTimersByTimeAsync(600);
    expect(autoStarts()).toBe(0);
    expect(consumeAmbientWidgetPending()).toBeNull();
    expect(settingsSent()).toEqual([
      {
        movable: true,
        blurUnfocused: settingsStore.getState().ambientWidgetBlurUnfocused,
        shortcut: settingsStore.getState().shortcuts.toggleAmbient,
        position: "top-left",
        ambientTeleconsultation: true,
        remoteAudioSource: "phone",
      },
    ]);
  });

  it.each([
    ["on_session", 1],
    ["always", 0],
  ] as const)("at its end sends the phone's absence; visibility %s hides the window %i time", async (visibility, hidden) => {
    settingsStore.setState({ ambientWidgetVisibility: visibility });
    await hideAmbientWidgetForPhone();
    expect(settingsSent()).toMatchObject([{ remoteAudioSource: null }]);
    expect(windowCalls().filter(([name]) => name === "hide")).toHaveLength(hidden);
  });
});
