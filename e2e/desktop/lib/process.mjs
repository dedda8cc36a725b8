// Starting the application and reading its output.
import { spawn, execFile } from "node:child_process";
import { promisify } from "node:util";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const APP_BINARY = process.env.TOLVEK_BINARY ?? path.join(ROOT, "build/native/velkaro-tolvek");
// The same program with a test update key and the local backend's feed,
// built beside it by e2e/run (never by the normal build); the key's secret
// half, which signs the suites' update files, stays in the build folder.
export const UPDATE_TEST_BINARY = path.join(path.dirname(APP_BINARY), "velkaro-tolvek-update-test");
export const UPDATE_TEST_KEY = path.join(path.dirname(APP_BINARY), "update-test/update-test.key");

const execFileAsync = promisify(execFile);

export async function run(cmd, args, options = {}) {
  const { stdout } = await execFileAsync(cmd, args, { encoding: "utf8", ...options });
  return stdout;
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it answers a truthy value or the time runs out.
export async function waitFor(probe, { timeout = 10000, interval = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

// Hands each whole line of a child's output stream to `handle`, in order.
export function eachLine(stream, handle) {
  let buffered = "";
  stream.setEncoding("utf8");
  stream.on("data", (chunk) => {
    buffered += chunk;
    let nl;
    while ((nl = buffered.indexOf("\n")) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      handle(line);
    }
  });
}

// Starts the executable with a clean log environment; collects stdout lines.
export function startApp({ env = {} } = {}) {
  /** @type {NodeJS.ProcessEnv} */
  const childEnv = { ...process.env, NO_COLOR: "1", ...env };
  if (!("TOLVEK_LOG" in env)) delete childEnv.TOLVEK_LOG;
  const child = spawn(APP_BINARY, [], { env: childEnv, stdio: ["ignore", "pipe", "pipe"] });
  const lines = [];
  const errors = [];
  eachLine(child.stdout, (line) => lines.push(line));
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => errors.push(chunk));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    lines,
    stderr: () => errors.join(""),
    exited,
    waitForLine: (pattern, options) => waitFor(() => lines.find((line) => pattern.test(line)), { what: `log line ${pattern}`, ...options }),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}
