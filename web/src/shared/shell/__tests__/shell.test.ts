import { afterEach, describe, expect, it } from "vitest";

import { emit, emitTo, getCurrentWindow, invoke, isDesktopShell, listen, once } from "../index";
import { LogicalPosition, LogicalSize, PhysicalSize } from "../dpi";
import { Window } from "../window";
import { installFakeBridge, type FakeBridge } from "./fake-bridge";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
});

describe("core", () => {
  it("rejects with a text when there is no host", async () => {
    expect(isDesktopShell()).toBe(false);
    await expect(invoke("get_platform")).rejects.toBe("pont de l'application indisponible");
  });

  it("answers the value, or rejects with the host's error text", async () => {
    fake = installFakeBridge({
      handlers: {
        get_platform: () => "linux",
        inject_text: () => {
          throw new Error("CLIPBOARD_SET_FAILED: occupé");
        },
      },
    });
    expect(isDesktopShell()).toBe(true);
    await expect(invoke("get_platform")).resolves.toBe("linux");
    await expect(invoke("inject_text", { text: "x" })).rejects.toBe("CLIPBOARD_SET_FAILED: occupé");
    // @ts-expect-error a name the host does not declare
    await expect(invoke("Get_Platform")).rejects.toBe("Command Get_Platform not found");
  });
});

describe("events", () => {
  it("delivers to listeners until unlistened, and once only once", async () => {
    fake = installFakeBridge();
    const seen: unknown[] = [];
    const unlisten = await listen("tray-toggle-recording", (e) => seen.push(e.payload));
    let onceCount = 0;
    await once("tray-toggle-recording", () => onceCount++);
    fake.emit("tray-toggle-recording", null);
    fake.emit("tray-toggle-recording", { n: 2 });
    unlisten();
    fake.emit("tray-toggle-recording", 3);
    expect(seen).toEqual([null, { n: 2 }]);
    expect(onceCount).toBe(1);
  });

  it("emit goes to every window, emitTo to one label", async () => {
    fake = installFakeBridge({ label: "overlay" });
    const seen: string[] = [];
    await listen<string>("overlay-state", (e) => seen.push(e.payload));
    await emit("overlay-state", "all");
    await emitTo("main", "overlay-state", "for main");
    await emitTo("overlay", "overlay-state", "for me");
    expect(fake.calls.map((c) => c.name)).toEqual(["plugin:event|emit", "plugin:event|emit_to", "plugin:event|emit_to"]);
    expect(fake.calls[1].args).toEqual({ target: "main", event: "overlay-state", payload: "for main" });
    expect(seen).toEqual(["all", "for me"]);
  });
});

describe("window", () => {
  it("names the target window and sends sizes with their unit", async () => {
    fake = installFakeBridge({
      label: "main",
      handlers: { "plugin:window|set_size": () => null, "plugin:window|set_position": () => null },
    });
    const widget = new Window("ambient-widget");
    await widget.setSize(new LogicalSize(300, 248));
    await widget.setPosition(new LogicalPosition(24, -8));
    expect(fake.calls).toEqual([
      { name: "plugin:window|set_size", args: { label: "ambient-widget", value: { type: "Logical", width: 300, height: 248 } } },
      { name: "plugin:window|set_position", args: { label: "ambient-widget", value: { type: "Logical", x: 24, y: -8 } } },
    ]);
  });

  it("reads physical answers into their classes", async () => {
    fake = installFakeBridge({
      label: "overlay",
      handlers: {
        "plugin:window|inner_size": () => ({ width: 520, height: 128 }),
        "plugin:window|current_monitor": () => ({
          name: null,
          size: { width: 3840, height: 2160 },
          position: { x: 0, y: 0 },
          scaleFactor: 2,
          workArea: { position: { x: 0, y: 60 }, size: { width: 3840, height: 2100 } },
        }),
        "plugin:window|get_all_windows": () => ["main", "overlay", "ambient-widget"],
      },
    });
    const current = getCurrentWindow();
    expect(current.label).toBe("overlay");
    const size = await current.innerSize();
    expect(size).toBeInstanceOf(PhysicalSize);
    expect(size.toLogical(2)).toEqual(new LogicalSize(260, 64));
    const monitor = await current.currentMonitor();
    expect(monitor?.workArea.position.y).toBe(60);
    expect(monitor?.scaleFactor).toBe(2);
    expect((await Window.getByLabel("ambient-widget"))?.label).toBe("ambient-widget");
    expect(await Window.getByLabel("nope")).toBeNull();
  });

  it("passes window errors through", async () => {
    fake = installFakeBridge({
      handlers: {
        "plugin:window|show": () => {
          throw "fenêtre introuvable : overlay";
        },
      },
    });
    await expect(new Window("overlay").show()).rejects.toBe("fenêtre introuvable : overlay");
  });
});
