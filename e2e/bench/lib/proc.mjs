// The process tree of a program and its proportional memory, from /proc.
import { readFileSync, readdirSync } from "node:fs";

// One /proc/<pid>/stat line: the command sits between the first "(" and the
// LAST ")" and may itself hold spaces and parentheses ("tolvek (rec) x").
export function parseStat(line) {
  const open = line.indexOf("(");
  const close = line.lastIndexOf(")");
  if (open < 0 || close < open) return null;
  const pid = Number(line.slice(0, open).trim());
  const rest = line.slice(close + 2).split(" ");
  // rest[0] is the state, rest[1] the parent; rest[19] the start time in ticks.
  const ppid = Number(rest[1]);
  if (!Number.isInteger(pid) || !Number.isInteger(ppid)) return null;
  return { pid, ppid, comm: line.slice(open + 1, close), startTicks: Number(rest[19]) };
}

// The "Pss:" figure of a smaps_rollup text, in KiB; null when absent.
export function parsePssKiB(text) {
  const match = text.match(/^Pss:\s+(\d+) kB$/m);
  return match ? Number(match[1]) : null;
}

// `root` and every descendant among `processes`, root first, parents before
// their children.
export function descendants(processes, root) {
  const children = new Map();
  for (const p of processes) {
    if (!children.has(p.ppid)) children.set(p.ppid, []);
    children.get(p.ppid).push(p);
  }
  const self = processes.find((p) => p.pid === root);
  if (!self) return [];
  const out = [self];
  for (let i = 0; i < out.length; i++) out.push(...(children.get(out[i].pid) ?? []));
  return out;
}

function readOrNull(path) {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return null; // the process ended between the listing and the read
  }
}

export function listProcesses() {
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const line = readOrNull(`/proc/${name}/stat`);
    const stat = line && parseStat(line);
    if (stat) out.push(stat);
  }
  return out;
}

// Every process of the tree with its PSS in KiB, and the total.
export function treePss(root) {
  const members = [];
  let totalKiB = 0;
  for (const p of descendants(listProcesses(), root)) {
    const text = readOrNull(`/proc/${p.pid}/smaps_rollup`);
    const pssKiB = text ? parsePssKiB(text) : null;
    if (pssKiB === null) continue; // gone, or a kernel thread without memory
    members.push({ pid: p.pid, comm: p.comm, pssKiB });
    totalKiB += pssKiB;
  }
  return { totalKiB, members };
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}
