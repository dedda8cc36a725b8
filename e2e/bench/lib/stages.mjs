// The stages of one dictation's stop path, each as milliseconds after the
// stop action, and their table.
import { median } from "./report.mjs";

// The time of a line of the application's log ("2025-01-31T08:15:02.123456Z
// LEVEL target: message"), in epoch milliseconds; null for any other line.
export function logLineTime(line) {
  const match = /^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.(\d{6})Z /.exec(line);
  if (!match) return null;
  return Date.parse(`${match[1]}Z`) + Number(match[2]) / 1000;
}

// The time of the first log line at or after `after` whose text contains
// `mark`; null when there is none.
export function firstMarkAfter(log, mark, after) {
  for (const line of log.split("\n")) {
    if (!line.includes(mark)) continue;
    const at = logLineTime(line);
    if (at !== null && at >= after) return at;
  }
  return null;
}

// Milliseconds from `startMs` to the first "étape du démarrage" log line of
// each of `steps`; null for a step the program did not log.
export function startupSteps(log, startMs, steps) {
  const seen = new Map();
  for (const line of log.split("\n")) {
    const match = / étape du démarrage step=(.+?)(?: path=.*)?$/.exec(line);
    const at = match ? logLineTime(line) : null;
    if (at !== null && !seen.has(match[1])) seen.set(match[1], at - startMs);
  }
  return Object.fromEntries(steps.map((step) => [step, seen.get(step) ?? null]));
}

// rows: [label, [ms after the start, one per run (null: not seen)]], in
// the order of the path; the start is the stop action unless `title` names
// another. Each row: median and worst from the start, and the median of what
// the stage adds to the one before.
export function renderStages(rows, title = "étapes depuis l'arrêt (ms)") {
  const fmt = (value) => (value === null ? "n/a" : value.toFixed(0));
  const seen = (values) => values.filter((value) => value !== null);
  const width = Math.max(...rows.map(([label]) => label.length));
  const lines = [`${title.padEnd(width + 2)}   médiane    pire   ajout médian`];
  rows.forEach(([label, values], index) => {
    const previous = index === 0 ? values.map(() => 0) : rows[index - 1][1];
    const added = values.map((value, run) => (value === null || previous[run] === null ? null : value - previous[run]));
    const own = seen(values);
    lines.push(
      `  ${label.padEnd(width)}   ${fmt(median(own)).padStart(7)} ${fmt(own.length ? Math.max(...own) : null).padStart(7)}` +
        `   ${fmt(median(seen(added))).padStart(12)}`,
    );
  });
  return lines.join("\n");
}

// The application logs each gap of its main loop above 10 ms when started
// with TOLVEK_MAIN_LOOP_PROBE=1, at the gap's end, with how much of it the
// main thread ran and how much it waited for a processor.
// The shell's debug lines name each command that kept the main thread over 10 ms.
export const MAIN_LOOP_PROBE_ENV = { TOLVEK_MAIN_LOOP_PROBE: "1", TOLVEK_LOG: "velkaro_tolvek=debug,tolvek_shell=debug" };
export const STALL_TARGET_MS = 20;

/** @typedef {{ ms: number, runningMs: number | null, waitingForCpuMs: number | null }} Stall */
/** @type {Readonly<Stall>} */
const NO_STALL = Object.freeze({ ms: 0, runningMs: null, waitingForCpuMs: null });

// The longest logged gap of the main loop that overlaps [from, to] (epoch
// ms), as {ms, runningMs, waitingForCpuMs} (the split null when the line
// has none); ms 0 when none was logged there.
export function longestStall(log, from, to) {
  /** @type {Stall} */
  let longest = NO_STALL;
  for (const line of log.split("\n")) {
    const match = / boucle principale arrêtée ms=(\d+)(?: running_ms=(\d+|\?) waiting_for_cpu_ms=(\d+|\?))?$/.exec(line);
    const end = match ? logLineTime(line) : null;
    if (end === null) continue;
    const ms = Number(match[1]);
    const split = (value) => (value === undefined || value === "?" ? null : Number(value));
    if (end >= from && end - ms <= to && ms > longest.ms) longest = { ms, runningMs: split(match[2]), waitingForCpuMs: split(match[3]) };
  }
  return longest;
}

// The line make bench prints for one case, from the longest stall of each
// run: the worst, what its main thread did meanwhile, and the worst once
// the time spent waiting for a processor (the machine's load) is left out.
export function renderStall(what, stalls) {
  const worst = stalls.reduce((a, b) => (b.ms > a.ms ? b : a), NO_STALL);
  const held = worst.ms <= STALL_TARGET_MS;
  let line = `plus long arrêt de la boucle principale ${what} : ${worst.ms} ms (cible ≤ ${STALL_TARGET_MS} ms : ${held ? "tenue" : "dépassée"})`;
  if (worst.waitingForCpuMs !== null) {
    const blocked = Math.max(0, worst.ms - worst.runningMs - worst.waitingForCpuMs);
    line += `\n  dont fil principal en calcul ${worst.runningMs} ms, en attente d'un processeur ${worst.waitingForCpuMs} ms, bloqué ${blocked} ms`;
    const own = Math.max(...stalls.map((stall) => (stall.waitingForCpuMs === null ? stall.ms : stall.ms - stall.waitingForCpuMs)));
    line += `\n  sans l'attente d'un processeur, due à la charge de la machine : ${own} ms`;
  }
  return line;
}

// The commands that kept the main thread over 10 ms within [from, to], as
// "name ms", longest first, with the part spent delivering what other
// threads had posted before the answer.
export function slowCommands(log, from, to) {
  const found = [];
  for (const line of log.split("\n")) {
    const match = / commande longue sur le fil principal ms=(\d+) posted_ms=(\d+) command=(\S+)$/.exec(line);
    const posted = / travail posté long sur le fil principal ms=(\d+) tasks=(\d+)$/.exec(line);
    const at = match || posted ? logLineTime(line) : null;
    if (at === null || at < from || at > to) continue;
    if (match) found.push({ name: match[3], ms: Number(match[1]), posted: Number(match[2]) });
    else found.push({ name: `(travail posté ×${posted[2]})`, ms: Number(posted[1]), posted: 0 });
  }
  return found
    .sort((a, b) => b.ms - a.ms)
    .map(({ name, ms, posted }) => (posted ? `${name} ${ms} (dont ${posted} de travail posté)` : `${name} ${ms}`));
}
