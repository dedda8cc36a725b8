// Reading the application's X11 windows the way a window manager sees them.
import { run } from "./process.mjs";

// Every window of the tree whose _NET_WM_PID is the process, mapped or not.
export async function windowsOfPid(pid) {
  const tree = await run("xwininfo", ["-root", "-tree"]);
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => Number.parseInt(m[1], 16));
  const found = [];
  for (const id of ids) {
    const out = await property(id, "_NET_WM_PID");
    if (out.endsWith(`= ${pid}`)) found.push(id);
  }
  return found;
}

export async function windowInfo(id) {
  const out = await run("xwininfo", ["-id", String(id)]);
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1]);
  return {
    width: num("Width"),
    height: num("Height"),
    mapped: /Map State: IsViewable/.test(out),
    mapState: out.match(/Map State: (\w+)/)?.[1],
  };
}

export async function property(id, name) {
  const out = await run("xprop", ["-id", String(id), name]).catch(() => "");
  return out.trim();
}

export async function title(id) {
  const out = await property(id, "_NET_WM_NAME");
  const match = out.match(/= "(.*)"$/);
  return match ? match[1] : "";
}

export async function minSize(id) {
  const out = await property(id, "WM_NORMAL_HINTS");
  const match = out.match(/minimum size: (\d+) by (\d+)/);
  return match ? { width: Number(match[1]), height: Number(match[2]) } : null;
}

export async function desktopOf(id) {
  const out = await property(id, "_NET_WM_DESKTOP");
  const match = out.match(/= (\d+)/);
  return match ? Number(match[1]) : null;
}

// The application's top-level windows by label: the main window has an empty
// title, the floating ones carry theirs. Only client windows with WM_CLASS.
export async function appWindows(pid) {
  const found = {};
  let mainArea = 0;
  for (const id of await windowsOfPid(pid)) {
    const cls = await property(id, "WM_CLASS");
    if (!cls.includes("=")) continue;
    const hints = await property(id, "WM_NORMAL_HINTS");
    if (!hints.includes("size")) continue;
    const name = await title(id);
    const label = name === "Velkaro Tolvek Overlay" ? "overlay" : name === "Consultation ambiante" ? "ambient-widget" : "main";
    if (label !== "main") {
      found[label] = id;
      continue;
    }
    // The main window has no title, as GTK's small helper windows of the
    // process: the largest one is the main window.
    const { width, height } = await windowInfo(id);
    if (!found.main || width * height > mainArea) {
      found.main = id;
      mainArea = width * height;
    }
  }
  return found;
}

export async function closeWindow(id) {
  // Through the window manager: a real close request (WM_DELETE_WINDOW).
  await run("wmctrl", ["-i", "-c", `0x${id.toString(16)}`]);
}

export async function absolutePosition(id) {
  const out = await run("xwininfo", ["-id", String(id)]);
  return {
    x: Number(out.match(/Absolute upper-left X:\s+(-?\d+)/)[1]),
    y: Number(out.match(/Absolute upper-left Y:\s+(-?\d+)/)[1]),
  };
}

// The window the window manager gives the keyboard to.
export async function activeWindow() {
  const out = await run("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);
  const match = out.match(/window id # (0x[0-9a-f]+)/i);
  return match ? Number.parseInt(match[1], 16) : 0;
}

export async function screenSize() {
  const out = await run("xwininfo", ["-root"]);
  return { width: Number(out.match(/Width:\s+(\d+)/)[1]), height: Number(out.match(/Height:\s+(\d+)/)[1]) };
}
