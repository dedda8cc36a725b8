// The tray item seen from the session bus.
import { run } from "./process.mjs";

export function trayBusName(pid) {
  return `org.kde.StatusNotifierItem-${pid}-1`;
}

export async function gdbusCall(dest, objectPath, method, ...args) {
  return run("gdbus", ["call", "--session", "--dest", dest, "--object-path", objectPath, "--method", method, "--", ...args]);
}

export async function trayProperty(pid, name) {
  return gdbusCall(trayBusName(pid), "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name);
}

export async function activateTray(pid) {
  return gdbusCall(trayBusName(pid), "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0");
}

// The menu's object path, then the integer id of the item with that label.
export async function menuItemId(pid, label) {
  const menuOut = await trayProperty(pid, "Menu");
  const menuPath = menuOut.match(/objectpath '([^']+)'/)?.[1];
  if (!menuPath) throw new Error(`no menu path in ${menuOut}`);
  const layout = await gdbusCall(trayBusName(pid), menuPath, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
  const re = /\((\d+), \{([^}]*)\}/g;
  let match;
  while ((match = re.exec(layout))) {
    if (match[2].includes(`'label': <'${label}'>`)) return { menuPath, id: Number(match[1]) };
  }
  throw new Error(`no menu item ${label} in ${layout}`);
}

export async function clickMenuItem(pid, label) {
  const { menuPath, id } = await menuItemId(pid, label);
  return gdbusCall(trayBusName(pid), menuPath, "com.canonical.dbusmenu.Event", String(id), "clicked", "<0>", "0");
}
