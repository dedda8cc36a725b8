import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";

// A host with a main and an overlay window on one monitor, recording what the
// overlay window was told to do.

export interface MonitorSpec {
  width: number;
  height: number;
  x?: number;
  y?: number;
  scaleFactor?: number;
}

export interface FakeOverlayHost {
  bridge: FakeBridge;
  /** The overlay window's operations in order, e.g. "show", "set_position 830,992". */
  windowOps(): string[];
  emitted(event: string): unknown[];
}

export function installFakeOverlayHost(
  options: {
    label?: string;
    monitor?: MonitorSpec | null;
    insets?: Record<string, number>;
    innerSizes?: { width: number; height: number }[];
    /** What the overlay page answers to a preview measure; no answer when absent. */
    previewHeight?: number;
  } = {},
): FakeOverlayHost {
  const monitor = options.monitor === undefined ? { width: 1920, height: 1080 } : options.monitor;
  const innerSizes = [...(options.innerSizes ?? [])];
  const ok = () => null;
  const bridge = installFakeBridge({
    label: options.label ?? "main",
    handlers: {
      "plugin:window|get_all_windows": () => ["main", "overlay", "ambient-widget"],
      "plugin:window|show": ok,
      "plugin:window|hide": ok,
      "plugin:window|set_focusable": ok,
      "plugin:window|set_visible_on_all_workspaces": ok,
      "plugin:window|set_ignore_cursor_events": ok,
      "plugin:window|set_position": ok,
      "plugin:window|set_size": ok,
      "plugin:window|scale_factor": () => 1,
      "plugin:window|inner_size": () => (innerSizes.length > 1 ? innerSizes.shift() : innerSizes[0]) ?? { width: 260, height: 64 },
      "plugin:window|current_monitor": () =>
        monitor && {
          name: "Xvfb",
          size: { width: monitor.width, height: monitor.height },
          position: { x: monitor.x ?? 0, y: monitor.y ?? 0 },
          scaleFactor: monitor.scaleFactor ?? 1,
          workArea: { position: { x: 0, y: 0 }, size: { width: monitor.width, height: monitor.height } },
        },
      screen_work_area_insets: () => ({ top: 0, right: 0, bottom: 0, left: 0, ...options.insets }),
      pin_floating_windows_to_all_desktops: ok,
    },
  });
  const { previewHeight } = options;
  if (previewHeight !== undefined) {
    void window.__TOLVEK_BRIDGE__?.listen("tolvek:preview-measure", ({ payload }) => {
      const { id } = payload as { id: number };
      queueMicrotask(() => bridge.emit("tolvek:preview-height", { id, height: previewHeight }));
    });
  }
  return {
    bridge,
    windowOps() {
      return bridge.calls.flatMap(({ name, args }) => {
        const { label, value } = (args ?? {}) as { label?: string; value?: Record<string, unknown> | boolean };
        if (!name.startsWith("plugin:window|") || label !== "overlay") return [];
        const op = name.slice("plugin:window|".length);
        if (value && typeof value === "object") {
          return [`${op} ${"x" in value ? `${value.x},${value.y}` : `${value.width}x${value.height}`}`];
        }
        return [value === undefined ? op : `${op} ${value}`];
      });
    },
    emitted(event) {
      return bridge.emitted.filter((e) => e.event === event).map((e) => e.payload);
    },
  };
}
