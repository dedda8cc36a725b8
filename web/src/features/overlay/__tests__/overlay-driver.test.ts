import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeOverlayHost, type FakeOverlayHost } from "./fake-overlay-host";
import type { OverlayState } from "../types";

type Driver = typeof import("../overlay-driver");
type SystemCommands = typeof import("../system-commands");

let host: FakeOverlayHost | undefined;
let driver: Driver;

// Each test gets the driver's module state as a freshly loaded page has it.
async function load(options: Parameters<typeof installFakeOverlayHost>[0] = {}) {
  host = installFakeOverlayHost(options);
  vi.resetModules();
  driver = await import("../overlay-driver");
  return host;
}

const state = (patch: Partial<OverlayState> = {}): OverlayState => ({
  status: "recording",
  mode: "dictation",
  position: "bottom-center",
  ...patch,
});

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  host?.bridge.uninstall();
  host = undefined;
});

const SHOWN = [
  "set_focusable false",
  "set_visible_on_all_workspaces true",
  "set_ignore_cursor_events true",
  "set_position 830,992",
  "show",
];

describe("pushOverlayState", () => {
  it.each([
    ["recording", undefined, SHOWN],
    ["processing", undefined, SHOWN],
    ["paused", undefined, SHOWN],
    ["idle", false, ["hide"]],
    ["idle", undefined, ["hide"]],
    ["idle", true, SHOWN],
    ["error", false, ["hide"]],
    ["error", true, ["hide"]],
  ] as const)("%s with alwaysVisible %s", async (status, alwaysVisible, expected) => {
    const { windowOps, emitted, bridge } = await load();
    const pushed = state({ status, alwaysVisible });
    await driver.pushOverlayState(pushed);
    expect(windowOps()).toEqual(expected);
    expect(emitted("tolvek:state")).toEqual([pushed]);
    const pinned = bridge.calls.some((call) => call.name === "pin_floating_windows_to_all_desktops");
    expect(pinned).toBe((expected as readonly string[]).includes("show"));
  });

  it("lets a burst end in its last state, only the last push touching the window", async () => {
    const { windowOps, emitted } = await load();
    await Promise.all([
      driver.pushOverlayState(state({ status: "recording" })),
      driver.pushOverlayState(state({ status: "processing" })),
      driver.pushOverlayState(state({ status: "idle" })),
    ]);
    expect(windowOps()).toEqual(["hide"]);
    expect(emitted("tolvek:state")).toEqual([state({ status: "idle" })]);
  });

  it.each([
    [
      "insets when adapting to the dock",
      { monitor: { width: 1920, height: 1080 }, insets: { bottom: 40 } },
      { adaptToDock: true },
      "set_position 830,952",
    ],
    [
      "no insets without it",
      { monitor: { width: 1920, height: 1080 }, insets: { bottom: 40 } },
      { adaptToDock: false },
      "set_position 830,992",
    ],
    [
      "the monitor's origin and scale",
      { monitor: { width: 3840, height: 2160, x: 3840, y: 0, scaleFactor: 2 } },
      {},
      "set_position 2750,992",
    ],
  ])("places the window with %s", async (_name, options, patch, expected) => {
    const { windowOps } = await load(options);
    await driver.pushOverlayState(state(patch));
    expect(windowOps()).toContain(expected);
  });

  it("keeps the window where it is when the monitor cannot be read, and still shows it", async () => {
    const { windowOps } = await load({ monitor: null });
    await driver.pushOverlayState(state());
    expect(windowOps()).toEqual(SHOWN.filter((op) => !op.startsWith("set_position")));
    expect(console.info).toHaveBeenCalledWith("[tolvek:overlay] moniteur indisponible → position par défaut conservée");
  });

  it("logs each failing step and goes on; a failing lookup stops the push", async () => {
    const { bridge, windowOps } = await load();
    bridge.handle("plugin:window|set_focusable", () => {
      throw new Error("refusé");
    });
    await driver.pushOverlayState(state());
    expect(console.warn).toHaveBeenCalledWith("[tolvek:overlay] setFocusable KO (couvert par focus:false)", "refusé");
    expect(windowOps()).toContain("show");

    bridge.handle("plugin:window|get_all_windows", () => {
      throw new Error("hôte occupé");
    });
    const before = windowOps().length;
    await driver.pushOverlayState(state({ status: "idle" }));
    expect(windowOps().length).toBe(before);
    expect(console.warn).toHaveBeenCalledWith("[tolvek:overlay] getByLabel KO", "hôte occupé");

    bridge.handle("plugin:window|get_all_windows", () => ["main"]);
    await driver.pushOverlayState(state());
    expect(console.warn).toHaveBeenCalledWith('[tolvek:overlay] fenêtre "overlay" introuvable', undefined);
  });

  it("a later push is not held up by an earlier one that failed", async () => {
    const { bridge, windowOps } = await load();
    bridge.handle("plugin:event|emit", () => {
      throw new Error("émission refusée");
    });
    await driver.pushOverlayState(state());
    await driver.pushOverlayState(state({ status: "idle" }));
    expect(windowOps().at(-1)).toBe("hide");
  });
});

describe("pushOverlayLevel", () => {
  it("emits at most one level per 40 ms and drops the rest", async () => {
    const { emitted } = await load();
    vi.useFakeTimers();
    vi.setSystemTime(10_000);
    const sent: [number, number][] = [
      [0, 0.1],
      [10, 0.2],
      [39, 0.3],
      [40, 0.4],
      [79, 0.5],
      [200, 0.6],
    ];
    for (const [at, level] of sent) {
      vi.setSystemTime(10_000 + at);
      driver.pushOverlayLevel(level);
    }
    await vi.advanceTimersByTimeAsync(0);
    expect(emitted("tolvek:level")).toEqual([0.1, 0.4, 0.6]);
  });
});

describe("notices", () => {
  it("an error shows the card for 5 s, then the caller's state hides it", async () => {
    const { windowOps, emitted } = await load();
    vi.useFakeTimers();
    const idle = state({ status: "idle" });
    await driver.flashOverlayError(idle, "⚠ Micro indisponible");
    expect(emitted("tolvek:state")).toEqual([{ ...idle, alwaysVisible: true }]);
    expect(emitted("tolvek:error")).toEqual(["⚠ Micro indisponible"]);
    expect(windowOps().at(-1)).toBe("show");
    await vi.advanceTimersByTimeAsync(4_999);
    expect(windowOps().at(-1)).toBe("show");
    await vi.advanceTimersByTimeAsync(1);
    expect(emitted("tolvek:state").at(-1)).toEqual(idle);
    expect(windowOps().at(-1)).toBe("hide");
  });

  it("a recording started during a notice cancels its restoration", async () => {
    const { emitted, windowOps } = await load();
    vi.useFakeTimers();
    await driver.flashOverlayError(state({ status: "idle" }), "Erreur");
    await driver.notifyModeSwitch(state({ status: "idle" }));
    await driver.pushOverlayState(state({ status: "recording" }));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(emitted("tolvek:state").at(-1)).toEqual(state({ status: "recording" }));
    expect(windowOps()).not.toContain("hide");
  });

  it("a delivery notice shows the card idle with its message and detail for 4 s", async () => {
    const { emitted } = await load();
    vi.useFakeTimers();
    const recording = state({ status: "recording", alwaysVisible: false });
    await driver.flashDeliveryNotice(recording, { message: "↓ Inséré", detail: "Pour modifier : « corrige… »" });
    expect(emitted("tolvek:state")[0]).toEqual({ ...recording, status: "idle", alwaysVisible: true });
    expect(emitted("tolvek:deep-text")).toEqual([{ message: "↓ Inséré", sticky: false, detail: "Pour modifier : « corrige… »" }]);
    await vi.advanceTimersByTimeAsync(4_000);
    expect(emitted("tolvek:state").at(-1)).toEqual({ ...recording, status: "idle" });
  });
});

describe("the voice-edit preview", () => {
  const edits = [
    {
      index: 1,
      kind: "replace",
      context: "Traitements.",
      contextTruncated: false,
      contextAfter: "",
      contextAfterTruncated: false,
      segments: [],
    },
  ];

  it.each([
    ["applied at once", [{ width: 640, height: 810 }], { width: 640, height: 810 }, 1],
    [
      "ignored once, applied on the retry",
      [
        { width: 260, height: 64 },
        { width: 640, height: 810 },
      ],
      { width: 640, height: 810 },
      2,
    ],
    ["never applied: the size read back", [{ width: 300, height: 100 }], { width: 300, height: 100 }, 2],
    ["never applied, no height read: the normal size", [{ width: 0, height: 0 }], { width: 260, height: 64 }, 2],
  ])("enlarges the window to all the room when the page does not measure: %s", async (_name, innerSizes, container, requests) => {
    const { windowOps, emitted } = await load({ innerSizes });
    vi.useFakeTimers();
    const shown = driver.showDeepTextPreview(state({ status: "idle" }), "Remplacer", edits);
    await vi.advanceTimersByTimeAsync(500);
    await shown;
    expect(emitted("tolvek:preview-measure")).toEqual([{ id: 1, message: "Remplacer", edits, container: { width: 640, height: 810 } }]);
    expect(windowOps().filter((op) => op === "set_size 640x810")).toHaveLength(requests);
    expect(emitted("tolvek:deep-text")).toEqual([{ message: "Remplacer", sticky: true, edits, container }]);
    expect(emitted("tolvek:state")).toEqual([state({ status: "idle", alwaysVisible: true })]);
    // Placed with the enlarged size, card in its screen corner.
    const expectedX = Math.floor((1920 - container.width) / 2 + 0.5);
    expect(windowOps()).toContain(`set_position ${expectedX},${1080 - 24 - container.height}`);
    expect(windowOps().at(-1)).toBe("show");
  });

  it.each([
    ["a card shorter than the room", 400.4, 401],
    ["a card taller than the room", 900, 810],
  ])("grows the window only to the height the page measured: %s", async (_name, previewHeight, height) => {
    const { windowOps, emitted } = await load({ previewHeight, innerSizes: [{ width: 640, height }] });
    vi.useFakeTimers();
    const shown = driver.showDeepTextPreview(state({ status: "idle" }), "Remplacer", edits);
    await vi.advanceTimersByTimeAsync(100);
    await shown;
    expect(windowOps().filter((op) => op.startsWith("set_size"))).toEqual([`set_size 640x${height}`]);
    expect(windowOps()).toContain(`set_position 640,${1080 - 24 - height}`);
    expect(emitted("tolvek:deep-text")).toEqual([{ message: "Remplacer", sticky: true, edits, container: { width: 640, height } }]);
  });

  it("shrinks back after the collapse announcement, hides and clears the page", async () => {
    const { windowOps, emitted } = await load({ innerSizes: [{ width: 640, height: 810 }] });
    vi.useFakeTimers();
    const idle = state({ status: "idle" });
    const shown = driver.showDeepTextPreview(idle, "Remplacer", edits);
    await vi.advanceTimersByTimeAsync(500);
    await shown;
    const before = windowOps().length;
    const hidden = driver.hideDeepTextPreview(idle);
    await vi.advanceTimersByTimeAsync(179);
    expect(emitted("tolvek:deep-text-collapse")).toHaveLength(1);
    expect(windowOps().length).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    await hidden;
    expect(windowOps().slice(before)).toEqual(["set_size 260x64", "set_position 830,992", "hide", "hide"]);
    expect(emitted("tolvek:deep-text").at(-1)).toEqual({ message: "", sticky: false });
    expect(emitted("tolvek:state").at(-1)).toEqual(idle);

    // Back at the normal size, the next push places the window for 260 × 64.
    await driver.pushOverlayState(state());
    expect(windowOps()).toContain("set_position 830,992");
  });

  it("leaves the window alone when a push came in during the collapse", async () => {
    const { windowOps, emitted } = await load({ innerSizes: [{ width: 640, height: 810 }] });
    vi.useFakeTimers();
    const shown = driver.showDeepTextPreview(state({ status: "idle" }), "Remplacer", edits);
    await vi.advanceTimersByTimeAsync(500);
    await shown;
    const hidden = driver.hideDeepTextPreview(state({ status: "idle" }));
    await driver.pushOverlayState(state({ status: "recording" }));
    await vi.advanceTimersByTimeAsync(180);
    await hidden;
    expect(windowOps().at(-1)).not.toBe("hide");
    expect(emitted("tolvek:state").at(-1)).toEqual(state({ status: "recording" }));
  });
});

describe("outside the desktop application", () => {
  it("does nothing and answers the defaults", async () => {
    vi.resetModules();
    const commands: SystemCommands = await import("../system-commands");
    driver = await import("../overlay-driver");
    await expect(commands.getScreenWorkAreaInsets()).resolves.toEqual({ top: 0, right: 0, bottom: 0, left: 0 });
    await expect(commands.isLaunchAtStartupEnabled()).resolves.toBe(false);
    await expect(driver.pushOverlayState(state())).resolves.toBeUndefined();
    expect(console.warn).not.toHaveBeenCalled();
  });
});

describe("system commands", () => {
  it("sends no ducking command for 'off', and reads failures as defaults or as no answer", async () => {
    const { bridge } = await load();
    const commands: SystemCommands = await import("../system-commands");
    await commands.applySystemAudioDucking("off");
    expect(bridge.calls.filter((call) => call.name === "apply_system_audio_ducking")).toEqual([]);
    await commands.applySystemAudioDucking("duck");
    expect(console.warn).toHaveBeenCalledWith(
      "[tolvek:system] apply_system_audio_ducking KO",
      "Command apply_system_audio_ducking not found",
    );
    // A failed read is no answer: the stored setting must not turn off because of it.
    await expect(commands.isLaunchAtStartupEnabled()).resolves.toBeNull();
    expect(console.warn).toHaveBeenCalledWith(
      "[tolvek:system] isLaunchAtStartupEnabled KO",
      "Command plugin:autostart|is_enabled not found",
    );
    bridge.handle("plugin:autostart|is_enabled", () => true);
    await expect(commands.isLaunchAtStartupEnabled()).resolves.toBe(true);
  });
});
