// The real local backend in a child process, for tests that talk to it over
// loopback, with its test-control API.
import { spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { RecognitionSocket } from "../recognition-client";

// Node only (the integration tests and the benchmark run there).
const BACKEND_DIR = fileURLToPath(new URL("../../../../../tools/dev-backend/", import.meta.url).href);

export interface RunningBackend {
  url: string;
  /** The control API's JSON answer, in the shape the test expects of it. */
  control<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  stop(): Promise<void>;
}

export async function startBackend(extraOrigins = ""): Promise<RunningBackend> {
  const child: ChildProcess = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: BACKEND_DIR,
    env: { ...process.env, TOLVEK_DEV_BACKEND_PORT: "0", TOLVEK_DEV_BACKEND_ORIGINS: extraOrigins },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  child.stdout!.setEncoding("utf8");
  while (!/listening on (\S+)/.test(output)) {
    const [chunk] = (await Promise.race([once(child.stdout!, "data"), once(child, "exit")])) as [string];
    if (child.exitCode !== null) throw new Error("dev-backend exited");
    output += chunk;
  }
  const url = /listening on (\S+)/.exec(output)![1]!;
  return {
    url,
    async control(method, path, body) {
      const response = await fetch(`${url}${path}`, {
        method,
        headers: body === undefined ? {} : { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
      return text ? JSON.parse(text) : undefined;
    },
    async stop() {
      if (child.exitCode !== null) return;
      child.kill("SIGTERM");
      await once(child, "exit");
    },
  };
}

/**
 * A WebSocket for tests under Node (which has no global one before v22): the
 * backend's own `ws` package, which offers the browser's handler properties.
 */
export function nodeWebSocket(url: string): RecognitionSocket {
  const { WebSocket } = createRequire(path.join(BACKEND_DIR, "package.json"))("ws");
  return new WebSocket(url) as RecognitionSocket;
}
