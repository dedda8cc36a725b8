// Memory and first paint of the running application, beside a one-window
// WebKitGTK page of ours measured the same way in the same session.
//
// Run inside a private desktop session (scripts/bench starts one):
//   node e2e/bench/app-bench.mjs [--runs 3] [--idle 5]
// TOLVEK_BINARY is the application, TOLVEK_BASELINE the baseline program.
//
// First paint. Each program runs under WebKitWebDriver with
// TOLVEK_AUTOMATION=1, the switch that only lets the driver in. The driver
// starts it through spawn-stamp, which records the wall-clock spawn time and
// execs the program under the same pid. The main page then reports its own
// paint timing: performance.timeOrigin (wall clock, ms) plus the startTime of
// its "first-paint" entry, or "first-contentful-paint" where the engine only
// records that one. Their difference is the time from process start to the
// first frame of the main page, read by the engine that painted it, without a
// polling interval in the figure and without touching the product. Pixel
// polling of X screenshots was not kept: a composited window shows the GTK
// background before any web content, and each screenshot costs tens of
// milliseconds, which blurs a half-second figure.
//
// Memory. Once the page has painted, the program is left idle (5 s after
// first paint by default), then the PSS of the program and of every
// descendant (web, network and any other WebKit process, walked through the
// parent field of /proc/*/stat) is summed from smaps_rollup. PSS shares each
// library page between the processes that map it, so the sum is what the
// tree costs the machine. MB are 10^6 bytes (smaps counts KiB), the larger
// of the two usual readings, so OK holds whichever is meant.
//
// The runs alternate application and baseline so that a disturbance of the
// machine hits both; one warm-up pair first fills the page cache and creates
// the application's persistent website data as a physician's machine has it.
import os from "node:os";
import path from "node:path";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { ROOT, APP_BINARY, sleep, waitFor } from "../desktop/lib/process.mjs";
import { startDriver, newSession } from "../desktop/lib/webdriver.mjs";
import { treePss, listProcesses, descendants, isAlive } from "./lib/proc.mjs";
import { kibToMB, renderReport } from "./lib/report.mjs";
import { renderStages, startupSteps } from "./lib/stages.mjs";

const BASELINE_BINARY = process.env.TOLVEK_BASELINE ?? path.join(ROOT, "build/native/bench/webview_baseline");
const STAMPER = path.join(ROOT, "e2e/bench/spawn-stamp");
const PAINT_TIMEOUT_MS = 30000;

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  if (index < 0) return fallback;
  const value = Number(process.argv[index + 1]);
  if (!Number.isFinite(value) || value < 0) throw new Error(`--${name} invalide : ${process.argv[index + 1]}`);
  return value;
}

const runs = Math.max(1, Math.round(option("runs", 3)));
const idleSeconds = option("idle", 5);
const warmup = option("warmup", 1);

// The start-up moments the application logs, in the order they come (the
// baseline logs those it shares with it: display, view, first request); the
// first paint itself follows them in the table.
const STARTUP_STEPS = [
  "journal",
  "configuration",
  "affichage",
  "contexte web",
  "vue principale",
  "première requête",
  "préparation",
  "page principale peinte",
];
const STEP_DIRECTIVES = "velkaro_tolvek=debug,tolvek_shell=info,tolvek_shell::startup=debug";

const SUBJECTS = [
  { key: "application", binary: APP_BINARY, windows: 3 },
  { key: "baseline", binary: BASELINE_BINARY, windows: 1 },
];

// The paint entries of the current window, with the page's time origin.
const PAINT_PROBE = `const done = arguments[arguments.length - 1];
  done({
    href: location.href,
    timeOrigin: performance.timeOrigin,
    paint: performance.getEntriesByType('paint').map((e) => ({ name: e.name, startTime: e.startTime })),
  });`;

function firstPaintMs(paint) {
  const byName = (name) => paint.find((e) => e.name === name);
  const entry = byName("first-paint") ?? byName("first-contentful-paint");
  return entry ? { name: entry.name, startTime: entry.startTime } : null;
}

// The main page is the window without a "view" query (the floating windows
// load index.html?view=..., once the main page has painted: until then their
// address is empty).
async function switchToMainPage(session) {
  const handles = await session.windowHandles();
  for (const handle of handles) {
    await session.switchTo(handle);
    const address = await session.url();
    if (address && !new URL(address).searchParams.has("view")) return handles.length;
  }
  throw new Error(`page principale introuvable parmi ${handles.length} fenêtre(s)`);
}

function childOf(parentPid) {
  const child = listProcesses().find((p) => p.ppid === parentPid);
  return child ? child.pid : null;
}

// WebKit processes of other programs map the same libraries, which lowers
// the PSS share of ours: the figure is only comparable when this is 0. The
// driver that runs the measured program is this bench's own.
function foreignWebKitCount(pss, driverPid) {
  const ours = new Set([driverPid, ...pss.members.map((m) => m.pid)]);
  return listProcesses().filter((p) => p.comm.startsWith("WebKit") && !ours.has(p.pid)).length;
}

// Other work on the machine stretches the first paint far more than the
// memory: the load is printed beside the figures.
function loadLine() {
  return `charge moyenne sur 1 min : ${os.loadavg()[0].toFixed(1)} pour ${os.cpus().length} cœurs`;
}

// Given the tree taken while it was alive: the driver ends the program when
// the session is deleted, and whatever outlives that is ended here.
async function stopTree(tree) {
  for (const pid of tree) if (isAlive(pid)) process.kill(pid, "SIGTERM");
  await waitFor(() => tree.every((pid) => !isAlive(pid)), { timeout: 3000, what: "fin des processus" }).catch(() => {
    for (const pid of tree) if (isAlive(pid)) process.kill(pid, "SIGKILL");
  });
}

async function measure(subject, index) {
  const stampFile = path.join(process.env.E2E_ROOT ?? "/tmp", `bench-spawn-${subject.key}-${index}`);
  rmSync(stampFile, { force: true });
  const driver = await startDriver({
    env: { TOLVEK_BENCH_STAMP: stampFile, TOLVEK_BENCH_TARGET: subject.binary, TOLVEK_LOG: STEP_DIRECTIVES },
  });
  let rootPid = null;
  let session = null;
  try {
    session = await newSession(driver, { binary: STAMPER });
    rootPid = childOf(driver.pid);
    if (rootPid === null) throw new Error("processus mesuré introuvable sous WebKitWebDriver");
    const windows = await switchToMainPage(session);
    const probe = await waitFor(
      async () => {
        const value = await session.execute(PAINT_PROBE);
        return firstPaintMs(value.paint) ? value : null;
      },
      { timeout: PAINT_TIMEOUT_MS, interval: 50, what: `première peinture (${subject.key})` },
    );
    const paint = firstPaintMs(probe.paint);
    const spawnedAtMs = Number(readFileSync(stampFile, "utf8").trim()) * 1000;
    const paintedAtMs = probe.timeOrigin + paint.startTime;
    const firstPaintS = (paintedAtMs - spawnedAtMs) / 1000;

    // Idle: counted from the paint, whenever the probe noticed it.
    const idleLeftMs = paintedAtMs + idleSeconds * 1000 - Date.now();
    if (idleLeftMs > 0) await sleep(idleLeftMs);
    const pss = treePss(rootPid);
    const steps = startupSteps(driver.output(), spawnedAtMs, STARTUP_STEPS);
    steps["première peinture"] = firstPaintS * 1000;
    return { firstPaintS, paintEntry: paint.name, pss, windows, foreignWebKit: foreignWebKitCount(pss, driver.pid), steps };
  } finally {
    const tree = rootPid === null ? [] : descendants(listProcesses(), rootPid).map((p) => p.pid);
    if (session) await session.delete();
    await stopTree(tree);
    await driver.stop();
  }
}

async function main() {
  for (const subject of SUBJECTS)
    if (!existsSync(subject.binary)) throw new Error(`programme absent : ${subject.binary} (make native le construit)`);
  console.log(`  ${loadLine()}`);
  const results = Object.fromEntries(SUBJECTS.map((s) => [s.key, []]));
  const total = warmup + runs;
  for (let i = 0; i < total; i++) {
    const counted = i >= warmup;
    for (const subject of SUBJECTS) {
      const result = await measure(subject, i);
      const tag = counted ? `passe ${i - warmup + 1}/${runs}` : "échauffement";
      console.log(
        `  ${tag.padEnd(13)} ${subject.key.padEnd(12)} PSS ${kibToMB(result.pss.totalKiB).toFixed(1).padStart(6)} MB` +
          `  ${result.paintEntry} ${result.firstPaintS.toFixed(3)} s  (${result.pss.members.length} processus, ${result.windows} fenêtre(s))` +
          (result.foreignWebKit ? `  [${result.foreignWebKit} autre(s) processus WebKit sur la machine]` : ""),
      );
      if (counted) results[subject.key].push(result);
    }
  }
  console.log(`  ${loadLine()}`);
  console.log("");
  console.log(renderReport(results));
  for (const subject of SUBJECTS) {
    const list = results[subject.key];
    /** @type {[string, (number | null)[]][]} */
    const rows = [];
    for (const step of [...STARTUP_STEPS, "première peinture"]) {
      const values = list.map((r) => r.steps[step]);
      if (values.some((value) => value !== null)) rows.push([step, values]);
    }
    console.log("");
    console.log(renderStages(rows, `démarrage, ${subject.key} (ms depuis le lancement)`));
  }
}

main().catch((error) => {
  console.error(`app-bench : ${error.message}`);
  process.exit(1);
});
