import { readdirSync } from "node:fs";
import { join } from "node:path";
import type { TestProject } from "vitest/node";

// Every test file loads its modules through the one process that compiles
// them. Cold, the first test of a file that renders a page spends 10 to 17 s
// waiting for that process while all the other files ask it too, which is
// most of its time limit. Compiled once here, before any file runs, a file
// only fetches what is already made.

export default async function compileSourcesFirst(project: TestProject): Promise<void> {
  const root = project.config.root;
  // The unit tests run in jsdom, compiled as for the browser; the tests
  // against the local backend run in Node.
  const environment = project.vite.environments[project.name === "integration" ? "ssr" : "client"];
  if (!environment) return;
  const urls = readdirSync(join(root, "src"), { recursive: true, encoding: "utf8" })
    .filter((file) => /\.(tsx?|css)$/.test(file))
    .map((file) => `/src/${file}`);
  await Promise.all(urls.map((url) => environment.warmupRequest(url)));
}
