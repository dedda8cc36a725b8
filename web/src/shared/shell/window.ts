// The application's windows ("main", "overlay", "ambient-widget"), as the
// host's window commands reach them. Every method returns a promise that
// rejects with the host's error text.
//
// Host answers (physical pixels):
//   inner_size / outer_size        {width, height}
//   inner_position / outer_position / cursor_position   {x, y}
//   scale_factor                   number
//   current_monitor / primary_monitor   {name, size, position, scaleFactor,
//                                   workArea: {position, size}} or null
//   is_visible / is_focused / ...  boolean

import { bridge, invoke, shellCommand, type UnlistenFn } from "./core";
import { PhysicalPosition, PhysicalSize, type Position, type Size } from "./dpi";
import { listen, type EventCallback } from "./event";

export interface Monitor {
  name: string | null;
  size: PhysicalSize;
  position: PhysicalPosition;
  scaleFactor: number;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
}

interface RawMonitor {
  name: string | null;
  size: { width: number; height: number };
  position: { x: number; y: number };
  scaleFactor: number;
  workArea: { position: { x: number; y: number }; size: { width: number; height: number } };
}

// The event the host sends a window when it gains or loses the focus.
export const FOCUS_CHANGED_EVENT = "tolvek://focus-changed";

function toMonitor(raw: RawMonitor | null): Monitor | null {
  if (!raw) return null;
  return {
    name: raw.name,
    size: new PhysicalSize(raw.size.width, raw.size.height),
    position: new PhysicalPosition(raw.position.x, raw.position.y),
    scaleFactor: raw.scaleFactor,
    workArea: {
      position: new PhysicalPosition(raw.workArea.position.x, raw.workArea.position.y),
      size: new PhysicalSize(raw.workArea.size.width, raw.workArea.size.height),
    },
  };
}

export class Window {
  constructor(readonly label: string) {}

  static async getByLabel(label: string): Promise<Window | null> {
    const labels = await invoke<string[]>(shellCommand("window", "get_all_windows"));
    return labels.includes(label) ? new Window(label) : null;
  }

  static async getAll(): Promise<Window[]> {
    const labels = await invoke<string[]>(shellCommand("window", "get_all_windows"));
    return labels.map((label) => new Window(label));
  }

  private call<T = null>(command: string, value?: unknown): Promise<T> {
    const args: Record<string, unknown> = { label: this.label };
    if (value !== undefined) args.value = value;
    return invoke<T>(shellCommand("window", command), args);
  }

  show(): Promise<void> {
    return this.call("show");
  }
  hide(): Promise<void> {
    return this.call("hide");
  }
  close(): Promise<void> {
    return this.call("close");
  }
  minimize(): Promise<void> {
    return this.call("minimize");
  }
  setFocus(): Promise<void> {
    return this.call("set_focus");
  }
  setFocusable(focusable: boolean): Promise<void> {
    return this.call("set_focusable", focusable);
  }
  setAlwaysOnTop(onTop: boolean): Promise<void> {
    return this.call("set_always_on_top", onTop);
  }
  setVisibleOnAllWorkspaces(visible: boolean): Promise<void> {
    return this.call("set_visible_on_all_workspaces", visible);
  }
  setIgnoreCursorEvents(ignore: boolean): Promise<void> {
    return this.call("set_ignore_cursor_events", ignore);
  }
  setPosition(position: Position): Promise<void> {
    return this.call("set_position", position.toJSON());
  }
  setSize(size: Size): Promise<void> {
    return this.call("set_size", size.toJSON());
  }
  setMinSize(size: Size | null): Promise<void> {
    return this.call("set_min_size", size ? size.toJSON() : null);
  }
  setMaxSize(size: Size | null): Promise<void> {
    return this.call("set_max_size", size ? size.toJSON() : null);
  }
  startDragging(): Promise<void> {
    return this.call("start_dragging");
  }

  async innerSize(): Promise<PhysicalSize> {
    const s = await this.call<{ width: number; height: number }>("inner_size");
    return new PhysicalSize(s.width, s.height);
  }
  async outerSize(): Promise<PhysicalSize> {
    const s = await this.call<{ width: number; height: number }>("outer_size");
    return new PhysicalSize(s.width, s.height);
  }
  async innerPosition(): Promise<PhysicalPosition> {
    const p = await this.call<{ x: number; y: number }>("inner_position");
    return new PhysicalPosition(p.x, p.y);
  }
  async outerPosition(): Promise<PhysicalPosition> {
    const p = await this.call<{ x: number; y: number }>("outer_position");
    return new PhysicalPosition(p.x, p.y);
  }
  scaleFactor(): Promise<number> {
    return this.call<number>("scale_factor");
  }
  async currentMonitor(): Promise<Monitor | null> {
    return toMonitor(await this.call<RawMonitor | null>("current_monitor"));
  }
  async primaryMonitor(): Promise<Monitor | null> {
    return toMonitor(await this.call<RawMonitor | null>("primary_monitor"));
  }
  isVisible(): Promise<boolean> {
    return this.call<boolean>("is_visible");
  }
  isFocused(): Promise<boolean> {
    return this.call<boolean>("is_focused");
  }
  title(): Promise<string> {
    return this.call<string>("title");
  }

  // The focus of this window: the host tells only the window concerned, so
  // this listens in the window's own page.
  async onFocusChanged(handler: EventCallback<boolean>): Promise<UnlistenFn> {
    if (this.label !== bridge()?.label) throw new Error("onFocusChanged se lit dans la page de la fenêtre concernée");
    return listen<boolean>(FOCUS_CHANGED_EVENT, handler);
  }
}

// The window of this page ("main" when the host does not say).
export function getCurrentWindow(): Window {
  return new Window(bridge()?.label ?? "main");
}
