// The web UI's own modules in a page of a suite: an entry written in
// TypeScript against the repository root, bundled into one script by esbuild
// (which comes with the local backend's tools).
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

/**
 * The script's text: 'iife' for a script run in the page, 'esm' for a module page.
 * An entry that imports the web UI's packages (React, the editor framework)
 * or its `@/` paths names web/ as its `resolveDir`; `loader` sets how other
 * files are read (`{ '.css': 'empty' }` for modules that import style sheets).
 * @param {string} contents
 * @param {{ format?: 'iife' | 'esm', sourcefile?: string, define?: Record<string, string>, resolveDir?: string, loader?: Record<string, string> }} [options]
 */
export async function bundleWebModules(contents, { format = "iife", sourcefile, define, resolveDir = ROOT, loader } = {}) {
  const esbuild = createRequire(path.join(ROOT, "tools/dev-backend/package.json"))("esbuild");
  const out = await esbuild.build({
    stdin: { contents, resolveDir, loader: "ts", sourcefile },
    bundle: true,
    format,
    write: false,
    target: "es2022",
    jsx: "automatic",
    define,
    loader,
    logLevel: "silent",
  });
  return out.outputFiles[0].text;
}
