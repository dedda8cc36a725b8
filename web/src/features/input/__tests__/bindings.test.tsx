import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dictationStatusStore } from "@/features/dictation";
import { settingsStore, shortcutFailureStore } from "@/features/settings";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { toastStore } from "@/shared/ui";
import type { BindingContext } from "../binding-context";
import { useShortcutBindings } from "../use-shortcut-bindings";
import { useUnifiedPushToTalk } from "../use-unified-push-to-talk";

function context() {
  const unifiedPushToTalk = { press: vi.fn(), release: vi.fn(), cancel: vi.fn() };
  return {
    toggle: vi.fn<() => void>(),
    switchMode: vi.fn<(source?: string) => void>(),
    pushToTalkDown: vi.fn<() => void>(),
    pushToTalkUp: vi.fn<() => void>(),
    unifiedPushToTalk,
    ambient: { toggle: vi.fn<() => void>() },
  } satisfies BindingContext;
}

const microtasks = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
const key = (type: "keydown" | "keyup", init: KeyboardEventInit) =>
  act(() => void window.dispatchEvent(new KeyboardEvent(type, { ...init, cancelable: true })));

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  settingsStore.getState().resetShortcuts();
});

afterEach(() => {
  vi.restoreAllMocks();
  dictationStatusStore.getState().reset();
});

describe("useShortcutBindings in a browser", () => {
  it("F5 toggles; push-to-talk presses once, releases with Ctrl, and a focus loss cancels", () => {
    const ctx = context();
    renderHook(() => useShortcutBindings(ctx));
    key("keydown", { key: "F5" });
    expect(ctx.toggle).toHaveBeenCalledTimes(1);

    key("keydown", { key: "d", ctrlKey: true, shiftKey: true });
    key("keydown", { key: "d", ctrlKey: true, shiftKey: true, repeat: true });
    expect(ctx.unifiedPushToTalk.press).toHaveBeenCalledTimes(1);
    key("keyup", { key: "d", ctrlKey: true });
    expect(ctx.unifiedPushToTalk.release).not.toHaveBeenCalled();
    key("keyup", { key: "Control" });
    expect(ctx.unifiedPushToTalk.release).toHaveBeenCalledTimes(1);

    key("keydown", { key: "d", ctrlKey: true, shiftKey: true });
    act(() => void window.dispatchEvent(new Event("blur")));
    expect(ctx.unifiedPushToTalk.cancel).toHaveBeenCalledTimes(1);

    key("keydown", { key: "M", ctrlKey: true, shiftKey: true });
    expect(ctx.switchMode).toHaveBeenCalledWith("global");
  });
});

describe("useShortcutBindings on the desktop", () => {
  let fake: FakeBridge;
  const registered = new Map<string, string>();

  beforeEach(() => {
    registered.clear();
    toastStore.setState({ toasts: [] } as never);
    fake = installFakeBridge({
      handlers: {
        "plugin:global-shortcut|register": (args) => {
          const { shortcuts, event } = args as { shortcuts: string[]; event: string };
          for (const s of shortcuts) {
            if (s === "Control+Shift+M") throw new Error("combinaison déjà utilisée par une autre application");
            registered.set(s, event);
          }
          return null;
        },
        "plugin:global-shortcut|unregister": (args) => {
          for (const s of (args as { shortcuts: string[] }).shortcuts) registered.delete(s);
          return null;
        },
        "plugin:global-shortcut|is_registered": (args) => registered.has((args as { shortcut: string }).shortcut),
      },
    });
  });

  afterEach(() => fake.uninstall());

  it("registers the four actions system-wide, reports a refused one, and drives the actions from the host's events", async () => {
    const ctx = context();
    const { unmount } = renderHook(() => useShortcutBindings(ctx));
    await settle();
    await settle();
    expect([...registered.keys()].sort()).toEqual(["Control+Shift+A", "Control+Shift+D", "Control+Shift+Space"]);
    expect(shortcutFailureStore.getState().failures.switchMode).toBe("combinaison déjà utilisée par une autre application");
    expect(toastStore.getState().toasts.map((t) => t.title)).toContain("Raccourci non actif");

    const channel = registered.get("Control+Shift+D")!;
    act(() => fake.emit(channel, { shortcut: "Control+Shift+D", id: 1, state: "Pressed" }));
    act(() => fake.emit(channel, { shortcut: "Control+Shift+D", id: 1, state: "Released" }));
    expect(ctx.unifiedPushToTalk.press).toHaveBeenCalledTimes(1);
    expect(ctx.unifiedPushToTalk.release).toHaveBeenCalledTimes(1);
    // In the window, the system-wide actions are not bound a second time.
    key("keydown", { key: "d", ctrlKey: true, shiftKey: true });
    expect(ctx.unifiedPushToTalk.press).toHaveBeenCalledTimes(1);

    act(() => settingsStore.getState().setShortcut("pushToTalk", "Ctrl+Alt+P"));
    await settle();
    await settle();
    expect(registered.has("Control+Shift+D")).toBe(false);
    expect(registered.has("Control+Alt+P")).toBe(true);

    unmount();
    await settle();
    await settle();
    expect(registered.size).toBe(0);
  });
});

describe("useUnifiedPushToTalk", () => {
  it("waits for the real start: a hold released before the start settles still stops", async () => {
    vi.useFakeTimers();
    try {
      let finishStart!: () => void;
      const start = vi.fn(
        () =>
          new Promise<void>((resolve) => {
            finishStart = () => {
              dictationStatusStore.getState().setStatus("recording");
              resolve();
            };
          }),
      );
      const stop = vi.fn(() => dictationStatusStore.getState().setStatus("idle"));
      const { result } = renderHook(() => useUnifiedPushToTalk(start, stop));
      act(() => result.current.press());
      act(() => void vi.advanceTimersByTime(600));
      act(() => result.current.release());
      await microtasks();
      expect(stop).not.toHaveBeenCalled();
      act(() => finishStart());
      await microtasks();
      expect(stop).toHaveBeenCalledTimes(1);

      // Started from elsewhere: the next press stops it.
      act(() => dictationStatusStore.getState().setStatus("recording"));
      act(() => result.current.press());
      await microtasks();
      expect(stop).toHaveBeenCalledTimes(2);
      expect(start).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
