// The tray item seen from the session bus.
import { spawn } from "node:child_process";
import { eachLine, run } from "./process.mjs";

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

/**
 * A caller on the session bus that keeps one connection for all its calls,
 * as a desktop panel does (the program `bus-caller` of the test tools): a
 * call costs what the bus and the callee cost, not a process start and a
 * bus connection. `call(dest, path, "iface.Method", tuple)` answers the
 * reply's text, or fails with the error; `close()` ends the program.
 */
export async function openBusCaller(program) {
  const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  // A program that cannot start (not built) ends the same way as one that exits.
  const exited = new Promise((resolve) => {
    child.once("exit", resolve);
    child.once("error", (error) => resolve(error.message));
  });
  // A write to a program that has ended fails its call through `exited`.
  child.stdin.on("error", () => undefined);
  /** @type {string[]} */
  const lines = [];
  /** @type {Array<(line: string) => void>} */
  const waiting = [];
  eachLine(child.stdout, (line) => {
    const next = waiting.shift();
    if (next) next(line);
    else lines.push(line);
  });
  const nextLine = () =>
    lines.length > 0
      ? Promise.resolve(/** @type {string} */ (lines.shift()))
      : new Promise((resolve, reject) => {
          waiting.push(resolve);
          exited.then((code) => reject(new Error(`bus-caller ended (${code})`)));
        });
  let timer;
  const first = await Promise.race([
    nextLine().catch((error) => error.message),
    new Promise((resolve) => (timer = setTimeout(() => resolve("no answer in 10 s"), 10000))),
  ]);
  clearTimeout(timer);
  if (first !== "ready") {
    child.kill("SIGTERM");
    throw new Error(`bus-caller not connected: ${first}`);
  }
  // One call at a time: each answer is the next line.
  let turn = Promise.resolve();
  return {
    call(dest, objectPath, method, tuple) {
      const dot = method.lastIndexOf(".");
      const line = [dest, objectPath, method.slice(0, dot), method.slice(dot + 1), tuple].join("\t");
      const answer = turn.then(() => {
        child.stdin.write(`${line}\n`);
        return nextLine();
      });
      turn = answer.then(
        () => undefined,
        () => undefined,
      );
      return answer.then((reply) => {
        if (!reply.startsWith("ok ")) throw new Error(`${method}: ${reply}`);
        return reply.slice(3);
      });
    },
    async close() {
      child.stdin.end();
      await exited;
    },
  };
}
