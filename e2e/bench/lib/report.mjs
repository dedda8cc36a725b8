// The summary table of the app benchmark.

// Both figures are also read against the baseline measured in the same run:
// on a shared, loaded machine those ratios move far less than the figures
// (the PSS of the libraries falls as other WebKit programs share them).
export const TARGETS = { pssMB: 250, pssRatio: 1.0, firstPaintS: 0.5, firstPaintRatio: 1.02 };

export function median(values) {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export const kibToMB = (kib) => (kib * 1024) / 1e6;

// PSS of the run whose total is the median (the middle run, or the lower of
// the two middle ones), grouped by command name: where the memory goes.
export function breakdown(runs) {
  if (runs.length === 0) return [];
  const sorted = [...runs].sort((a, b) => a.pss.totalKiB - b.pss.totalKiB);
  const run = sorted[Math.floor((sorted.length - 1) / 2)];
  const byComm = new Map();
  for (const m of run.pss.members) {
    const entry = byComm.get(m.comm) ?? { comm: m.comm, count: 0, pssKiB: 0 };
    entry.count += 1;
    entry.pssKiB += m.pssKiB;
    byComm.set(m.comm, entry);
  }
  return [...byComm.values()].sort((a, b) => b.pssKiB - a.pssKiB);
}

// The median of the per-pass ratios application / baseline of one figure:
// the passes alternate the two programs, so each pair met the same state of
// the machine.
function passRatio(results, figure) {
  const app = results.application ?? [];
  const base = results.baseline ?? [];
  const ratios = [];
  for (let i = 0; i < Math.min(app.length, base.length); i++) {
    if (figure(base[i]) > 0) ratios.push(figure(app[i]) / figure(base[i]));
  }
  return median(ratios);
}

export const firstPaintRatio = (results) => passRatio(results, (run) => run.firstPaintS);
export const pssRatio = (results) => passRatio(results, (run) => run.pss.totalKiB);

function verdict(value, limit) {
  if (value === null) return "n/a";
  return value <= limit ? "OK" : "OVER";
}

const fmt = (value, digits) => (value === null ? "n/a" : value.toFixed(digits));

// results: { application: [run...], baseline: [run...] }, a run being
// { firstPaintS, pss: { totalKiB, members } }.
export function renderReport(results) {
  const figures = {};
  for (const [key, list] of Object.entries(results)) {
    figures[key] = {
      pssMB: median(list.map((r) => kibToMB(r.pss.totalKiB))),
      firstPaintS: median(list.map((r) => r.firstPaintS)),
    };
  }
  const app = figures.application ?? { pssMB: null, firstPaintS: null };
  const base = figures.baseline ?? { pssMB: null, firstPaintS: null };
  const ratio = firstPaintRatio(results);
  const memoryRatio = pssRatio(results);
  const rows = [
    ["", "application", "baseline", "target", ""],
    ["PSS (MB)", fmt(app.pssMB, 1), fmt(base.pssMB, 1), `≤ ${TARGETS.pssMB}`, verdict(app.pssMB, TARGETS.pssMB)],
    ["PSS / baseline", fmt(memoryRatio, 2), "1.00", `≤ ${TARGETS.pssRatio.toFixed(2)}`, verdict(memoryRatio, TARGETS.pssRatio)],
    [
      "first paint (s)",
      fmt(app.firstPaintS, 3),
      fmt(base.firstPaintS, 3),
      `≤ ${TARGETS.firstPaintS}`,
      verdict(app.firstPaintS, TARGETS.firstPaintS),
    ],
    ["first paint / baseline", fmt(ratio, 2), "1.00", `≤ ${TARGETS.firstPaintRatio}`, verdict(ratio, TARGETS.firstPaintRatio)],
  ];
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  const lines = rows.map((r) =>
    r
      .map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c])))
      .join("   ")
      .trimEnd(),
  );
  const count = (results.application ?? []).length;
  lines.push(`(médianes de ${count} passe(s))`);
  for (const [key, list] of Object.entries(results)) {
    const parts = breakdown(list).map((e) => `${e.comm}${e.count > 1 ? ` ×${e.count}` : ""} ${kibToMB(e.pssKiB).toFixed(1)}`);
    if (parts.length) lines.push(`PSS ${key} par processus (MB) : ${parts.join(", ")}`);
  }
  return lines.join("\n");
}
