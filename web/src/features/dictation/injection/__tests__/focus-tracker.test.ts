import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { FOCUS_CHANGED_EVENT } from "@/shared/shell";
import { createFocusTracker, FOCUS_GRACE_MS } from "../focus-tracker";
import { isAppFocused, trackMainWindowFocus } from "../index";

let fake: FakeBridge | undefined;
let warn: ReturnType<typeof vi.spyOn>;

// The page keeps one tracker; each test starts from a fresh one, as a new page would.
const freshTracker = createFocusTracker;

function desktop(initiallyFocused: unknown = true) {
  fake = installFakeBridge({ handlers: { "plugin:window|is_focused": () => initiallyFocused } });
  return fake;
}

// A fresh page of the main window whose tracker has subscribed.
async function trackedMainWindow(initiallyFocused = true) {
  const tracker = freshTracker();
  const host = desktop(initiallyFocused);
  await tracker.track();
  return { tracker, host };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-04T09:00:00Z"));
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("isAppFocused on the desktop", () => {
  it.each([
    { sinceBlurMs: 0, focused: true },
    { sinceBlurMs: 299, focused: true },
    { sinceBlurMs: 300, focused: false },
    { sinceBlurMs: 5000, focused: false },
  ])("counts a loss of focus $sinceBlurMs ms ago as focused: $focused", async ({ sinceBlurMs, focused }) => {
    const { tracker, host } = await trackedMainWindow();
    host.emit(FOCUS_CHANGED_EVENT, false);
    vi.advanceTimersByTime(sinceBlurMs);
    expect(tracker.isAppFocused()).toBe(focused);
  });

  it("follows the window through blur, refocus and a second blur", async () => {
    const { tracker, host } = await trackedMainWindow();
    host.emit(FOCUS_CHANGED_EVENT, false);
    vi.advanceTimersByTime(1000);
    expect(tracker.isAppFocused()).toBe(false);
    host.emit(FOCUS_CHANGED_EVENT, true);
    expect(tracker.isAppFocused()).toBe(true);
    // The grace runs from the newest loss of focus, not the first one.
    host.emit(FOCUS_CHANGED_EVENT, false);
    vi.advanceTimersByTime(100);
    expect(tracker.isAppFocused()).toBe(true);
  });

  it("dates the grace from the moment the focus left, not from a repeated blur", async () => {
    const { tracker, host } = await trackedMainWindow();
    host.emit(FOCUS_CHANGED_EVENT, false);
    vi.advanceTimersByTime(200);
    host.emit(FOCUS_CHANGED_EVENT, false);
    vi.advanceTimersByTime(150);
    expect(tracker.isAppFocused()).toBe(false);
  });

  it("starts from the window's own state, with no grace for a window that never had the focus", async () => {
    const { tracker, host } = await trackedMainWindow(false);
    expect(tracker.isAppFocused()).toBe(false);
    expect(host.calls).toContainEqual({ name: "plugin:window|is_focused", args: { label: "main" } });
  });

  it("keeps a loss of focus told while the window's state was still being asked", async () => {
    const tracker = freshTracker();
    const host = desktop(true);
    let answer!: (focused: boolean) => void;
    host.handle("plugin:window|is_focused", () => new Promise((resolve) => (answer = resolve)));
    const tracking = tracker.track();
    await vi.waitFor(() => expect(answer).toBeDefined());
    host.emit(FOCUS_CHANGED_EVENT, false);
    answer(true);
    await tracking;
    vi.advanceTimersByTime(FOCUS_GRACE_MS);
    expect(tracker.isAppFocused()).toBe(false);
  });

  it("subscribes once, however often the controller mounts", async () => {
    const { tracker, host } = await trackedMainWindow();
    await tracker.track();
    await tracker.track();
    expect(host.listenerCount(FOCUS_CHANGED_EVENT)).toBe(1);
  });

  it("keeps answering focused when the subscription fails, and does not retry it", async () => {
    const tracker = freshTracker();
    desktop();
    const listen = vi.fn(() => {
      throw new Error("écoute refusée");
    });
    window.__TOLVEK_BRIDGE__!.listen = listen;
    await expect(tracker.track()).resolves.toBeUndefined();
    await tracker.track();
    expect(listen).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("[tolvek] suivi du focus fenêtre indisponible", expect.any(Error));
    vi.advanceTimersByTime(10_000);
    expect(tracker.isAppFocused()).toBe(true);
  });
});

describe("the page's tracker", () => {
  it("is the one that trackMainWindowFocus feeds and isAppFocused reads", async () => {
    const host = desktop();
    await trackMainWindowFocus();
    host.emit(FOCUS_CHANGED_EVENT, false);
    vi.advanceTimersByTime(FOCUS_GRACE_MS);
    expect(isAppFocused()).toBe(false);
  });
});

describe("isAppFocused in a browser", () => {
  it.each([true, false])("answers the document's focus (%s) and subscribes to nothing", async (hasFocus) => {
    const tracker = freshTracker();
    vi.spyOn(document, "hasFocus").mockReturnValue(hasFocus);
    await tracker.track();
    expect(tracker.isAppFocused()).toBe(hasFocus);
    expect(warn).not.toHaveBeenCalled();
  });
});
