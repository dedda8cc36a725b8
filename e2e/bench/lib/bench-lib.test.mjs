// node --test e2e/bench/lib/
import { test } from "node:test";
import assert from "node:assert/strict";
import { parseStat, parsePssKiB, descendants } from "./proc.mjs";
import { firstPaintRatio, median, renderReport } from "./report.mjs";
import { firstMarkAfter, logLineTime, longestStall, renderStages, renderStall, slowCommands, startupSteps } from "./stages.mjs";

test("stat lines keep pid and parent whatever the command name holds", () => {
  const tail = "S 41 41 41 0 -1 4194560 1 0 0 0 3 1 0 0 20 0 4 0 123456 0 0";
  const cases = [
    ["plain", "120 (WebKitWebProces) " + tail, { pid: 120, ppid: 41, comm: "WebKitWebProces", startTicks: 123456 }],
    ["spaces and parentheses", "7 (a) b (c) " + tail, { pid: 7, ppid: 41, comm: "a) b (c", startTicks: 123456 }],
    ["empty command", "9 () " + tail, { pid: 9, ppid: 41, comm: "", startTicks: 123456 }],
  ];
  for (const [name, line, expected] of cases) assert.deepEqual(parseStat(line), expected, String(name));
  assert.equal(parseStat("garbage"), null);
});

test("PSS is read from its own line, not from Pss_Anon and the like", () => {
  const rollup = "55d0-7ffd ---p 00000000 00:00 0 [rollup]\nRss: 9000 kB\nPss: 4321 kB\nPss_Anon: 1000 kB\n";
  assert.equal(parsePssKiB(rollup), 4321);
  assert.equal(parsePssKiB("Pss_Anon: 1000 kB\n"), null);
});

test("the tree holds every descendant and nothing else", () => {
  const procs = [
    { pid: 1, ppid: 0 },
    { pid: 10, ppid: 1 },
    { pid: 11, ppid: 10 },
    { pid: 12, ppid: 11 },
    { pid: 13, ppid: 10 },
    { pid: 20, ppid: 1 },
    { pid: 21, ppid: 20 },
  ];
  assert.deepEqual(
    descendants(procs, 10)
      .map((p) => p.pid)
      .sort(),
    [10, 11, 12, 13],
  );
  assert.deepEqual(descendants(procs, 99), []);
});

test("medians and verdicts of the table", () => {
  assert.equal(median([3, 1, 2]), 2);
  assert.equal(median([4, 1, 3, 2]), 2.5);
  const run = (mb, s) => ({ firstPaintS: s, pss: { totalKiB: (mb * 1e6) / 1024, members: [] } });
  const text = renderReport({
    application: [run(260, 0.4), run(240, 0.6), run(250, 0.5)],
    baseline: [run(100, 0.2)],
  });
  assert.match(text, /^PSS \(MB\)\s+250\.0\s+100\.0\s+≤ 250\s+OK$/m);
  assert.match(text, /^first paint \(s\)\s+0\.500\s+0\.200\s+≤ 0\.5\s+OK$/m);
  // Ratios pass by pass (2.60 and 1.20), not of the medians (250 / 150).
  const paired = { application: [run(260, 0.41), run(240, 0.5)], baseline: [run(100, 0.4), run(200, 0.5)] };
  assert.match(renderReport(paired), /^PSS \/ baseline\s+1\.90\s+1\.00\s+≤ 1\.00\s+OVER$/m);
  const lighter = { application: [run(99, 0.4)], baseline: [run(100, 0.4)] };
  assert.match(renderReport(lighter), /^PSS \/ baseline\s+0\.99\s+1\.00\s+≤ 1\.00\s+OK$/m);
  assert.match(renderReport(paired), /^first paint \/ baseline\s+1\.01\s+1\.00\s+≤ 1\.02\s+OK$/m);
  assert.match(renderReport({ application: [run(251, 0.51)], baseline: [] }), /OVER[\s\S]*OVER/);
});

test("log marks are read at the microsecond, the first one after the stop", () => {
  const at = Date.parse("2025-01-31T08:15:02Z");
  assert.equal(logLineTime("2025-01-31T08:15:02.123456Z DEBUG t: m"), at + 123.456);
  for (const line of ["", "inject_text", "2025-01-31T08:15:02Z DEBUG t: m", "\x1b[2m2025-01-31T08:15:02.123456Z"]) {
    assert.equal(logLineTime(line), null, JSON.stringify(line));
  }
  const log = [
    "2025-01-31T08:15:02.000000Z DEBUG c: inject_text : collage demandé",
    "2025-01-31T08:15:02.500000Z DEBUG c: autre chose",
    "2025-01-31T08:15:03.250000Z DEBUG c: inject_text : collage demandé",
  ].join("\n");
  assert.equal(firstMarkAfter(log, "inject_text", at + 100), at + 1250);
  assert.equal(firstMarkAfter(log, "inject_text", at + 2000), null);
});

test("stages show median and worst from the stop and what each adds", () => {
  const text = renderStages([
    ["envoi", [10, 20, 30]],
    ["champ", [15, 40, null]],
  ]);
  assert.match(text, /^ {2}envoi\s+20\s+30\s+20$/m);
  assert.match(text, /^ {2}champ\s+28\s+40\s+13$/m);
});

test("start-up steps are read from their first line, a field after the step kept out of its name", () => {
  const start = logLineTime("2026-01-02T10:00:00.000000Z x");
  const log = [
    "2026-01-02T10:00:00.100500Z DEBUG tolvek_shell::startup: étape du démarrage step=affichage",
    "2026-01-02T10:00:00.250000Z  INFO tolvek_shell: autre chose step=vue principale",
    "2026-01-02T10:00:00.300000Z DEBUG tolvek_shell::startup: étape du démarrage step=première requête path=/index.html",
    "2026-01-02T10:00:00.400000Z DEBUG tolvek_shell::startup: étape du démarrage step=affichage",
  ].join("\n");
  assert.deepEqual(startupSteps(log, start, ["affichage", "vue principale", "première requête"]), {
    affichage: 100.5,
    "vue principale": null,
    "première requête": 300,
  });
});

test("the first paint is read against the baseline pass by pass", () => {
  const run = (s) => ({ firstPaintS: s, pss: { totalKiB: 0, members: [] } });
  // Pass 2 met a loaded machine: both programs slowed down, the ratio barely moved.
  const results = { application: [run(0.46), run(0.92), run(0.44)], baseline: [run(0.4), run(0.8), run(0.4)] };
  assert.equal(firstPaintRatio(results).toFixed(3), "1.150");
  assert.match(renderReport(results), /^first paint \/ baseline\s+1\.15\s+1\.00\s+≤ 1\.02\s+OVER$/m);
  const level = { application: [run(0.41), run(0.8), run(0.4)], baseline: [run(0.4), run(0.8), run(0.4)] };
  assert.match(renderReport(level), /^first paint \/ baseline\s+1\.00\s+1\.00\s+≤ 1\.02\s+OK$/m);
  assert.equal(firstPaintRatio({ application: [run(0.5)], baseline: [] }), null);
  assert.match(renderReport({ application: [run(0.5)], baseline: [] }), /^first paint \/ baseline\s+n\/a/m);
});

test("the longest stall counts the gaps that overlap the window, whichever side they start, with their split", () => {
  const line = (time, ms, split = "") => `2025-01-31T08:15:${time}Z  INFO tolvek_shell: boucle principale arrêtée ms=${ms}${split}`;
  const at = (time) => logLineTime(`2025-01-31T08:15:${time}Z x`);
  const log = [
    line("01.000000", 90), // ends before the window
    line("02.030000", 40, " running_ms=30 waiting_for_cpu_ms=5"), // began before, ends inside
    line("02.500000", 15, " running_ms=? waiting_for_cpu_ms=?"),
    line("03.100000", 150, " running_ms=12 waiting_for_cpu_ms=120"), // began inside, ends after
    line("09.000000", 400), // after
    "2025-01-31T08:15:02.600000Z DEBUG tolvek_shell: autre chose ms=999",
  ].join("\n");
  assert.deepEqual(longestStall(log, at("02.000000"), at("03.000000")), { ms: 150, runningMs: 12, waitingForCpuMs: 120 });
  assert.deepEqual(longestStall(log, at("02.100000"), at("02.900000")), { ms: 15, runningMs: null, waitingForCpuMs: null });
  assert.deepEqual(longestStall(log, at("05.000000"), at("06.000000")), { ms: 0, runningMs: null, waitingForCpuMs: null });
});

test("the stall line gives the worst run's split and the worst left once the wait for a processor is out", () => {
  const stalls = [
    { ms: 150, runningMs: 12, waitingForCpuMs: 120 },
    { ms: 40, runningMs: 30, waitingForCpuMs: 5 },
  ];
  assert.equal(
    renderStall("pendant x", stalls),
    [
      "plus long arrêt de la boucle principale pendant x : 150 ms (cible ≤ 20 ms : dépassée)",
      "  dont fil principal en calcul 12 ms, en attente d'un processeur 120 ms, bloqué 18 ms",
      "  sans l'attente d'un processeur, due à la charge de la machine : 35 ms",
    ].join("\n"),
  );
  assert.equal(
    renderStall("pendant x", [{ ms: 15, runningMs: null, waitingForCpuMs: null }]),
    "plus long arrêt de la boucle principale pendant x : 15 ms (cible ≤ 20 ms : tenue)",
  );
});

test("the slow main-thread work names each command with its posted part, and each long drain", () => {
  const at = (time) => logLineTime(`2025-01-31T08:15:${time}Z x`);
  const log = [
    "2025-01-31T08:15:01.000000Z DEBUG tolvek_shell: commande longue sur le fil principal ms=50 posted_ms=0 command=early",
    "2025-01-31T08:15:02.100000Z DEBUG tolvek_shell: commande longue sur le fil principal ms=12 posted_ms=0 command=plugin:window|current_monitor",
    "2025-01-31T08:15:02.200000Z DEBUG tolvek_shell: commande longue sur le fil principal ms=30 posted_ms=28 command=plugin:event|emit",
    "2025-01-31T08:15:02.300000Z DEBUG tolvek_shell: travail posté long sur le fil principal ms=18 tasks=3",
  ].join("\n");
  assert.deepEqual(slowCommands(log, at("02.000000"), at("03.000000")), [
    "plugin:event|emit 30 (dont 28 de travail posté)",
    "(travail posté ×3) 18",
    "plugin:window|current_monitor 12",
  ]);
});
