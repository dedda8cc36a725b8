// A minimal WebDriver client for WebKitWebDriver: sessions, windows, scripts.
import { spawn } from "node:child_process";
import net from "node:net";
import { APP_BINARY, run, sleep, waitFor } from "./process.mjs";

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = /** @type {import('node:net').AddressInfo} */ (server.address());
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function startDriver({ env = {} } = {}) {
  const port = await freePort();
  const childEnv = { ...process.env, NO_COLOR: "1", TOLVEK_AUTOMATION: "1", ...env };
  const child = spawn("WebKitWebDriver", [`--port=${port}`], { env: childEnv, stdio: ["ignore", "pipe", "pipe"] });
  const output = [];
  child.stdout.on("data", (c) => output.push(String(c)));
  child.stderr.on("data", (c) => output.push(String(c)));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: "WebKitWebDriver", timeout: 10000 });
  return {
    base,
    pid: child.pid,
    output: () => output.join(""),
    // Ends the driver, then the application it started: closing the windows
    // only hides them, so the application would live on in the tray. The
    // driver may already have exited on its own.
    async stop() {
      const apps = await childPids(child.pid);
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await Promise.race([exited, sleep(3000)]);
        if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      }
      for (const pid of apps) {
        try {
          process.kill(pid, "SIGTERM");
        } catch {
          // already gone
        }
      }
    },
  };
}

async function call(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

export async function newSession(driver, { binary = APP_BINARY, args = [] } = {}) {
  const value = await call(driver.base, "POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
  });
  const id = value.sessionId;
  const session = {
    id,
    get: (path) => call(driver.base, "GET", `/session/${id}${path}`),
    post: (path, body = {}) => call(driver.base, "POST", `/session/${id}${path}`, body),
    // Runs an async function body in the current window; `done` is the last argument.
    async execute(script, args = []) {
      return session.post("/execute/async", { script, args });
    },
    async windowHandles() {
      return session.get("/window/handles");
    },
    async switchTo(handle) {
      return session.post("/window", { handle });
    },
    async url() {
      return session.get("/url");
    },
    async delete() {
      await call(driver.base, "DELETE", `/session/${id}`).catch(() => {});
    },
  };
  return session;
}

// The windows whose page has loaded, with its bridge, once there are `count`
// of them: the floating windows load their pages only after the main page's
// first paint. Leaves the session on the last window it looked at.
export async function windowsWithPages(session, count = 3) {
  return waitFor(
    async () => {
      const handles = await session.windowHandles();
      if (handles.length < count) return null;
      const pages = [];
      for (const handle of handles) {
        await session.switchTo(handle);
        const url = await session.url();
        if (!url || !(await session.execute("arguments[0](!!window.__TOLVEK_BRIDGE__)"))) return null;
        pages.push({ handle, url });
      }
      return pages;
    },
    { what: `${count} windows with their pages`, timeout: 20000 },
  );
}

// Invokes a bridge command in the current window; answers {ok, value} or {ok: false, error}.
export function invokeInPage(session, name, args) {
  return session.execute(
    `const [name, args, done] = arguments;
     window.__TOLVEK_BRIDGE__.invoke(name, args)
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error?.message ?? error) }));`,
    [name, args],
  );
}

async function childPids(parent) {
  const out = await run("ps", ["-o", "pid=", "--ppid", String(parent)]).catch(() => "");
  return out
    .split("\n")
    .map((line) => Number(line.trim()))
    .filter(Boolean);
}
