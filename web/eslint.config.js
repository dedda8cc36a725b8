// Lint of the web UI: TypeScript, the React hooks rules and the layers.
//
// Layers, outer to inner: src/app (entry, routes, layout, wiring) → the
// features in src/features/<name> → the shared modules in src/shared/<name>.
// A module is used from outside only through its index.ts (the shared assets
// are files, imported one by one), and only in the directions the two tables
// below allow. The tables must stay free of cycles: ESLint refuses to start
// when they are not, and when a folder is missing from them.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import { createTypeScriptImportResolver } from "eslint-import-resolver-typescript";
import importX from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const HERE = path.dirname(fileURLToPath(import.meta.url));

/** What each feature may use of the other features. */
const FEATURE_DEPENDENCIES = {
  "deep-text": ["dictation", "dictionary", "editor", "overlay"],
  dictionary: ["history"],
  dictation: ["history", "library", "overlay", "recognition", "remote", "settings"],
  documents: ["dictation", "editor", "history", "remote", "settings"],
  editor: [],
  feedback: ["settings"],
  history: ["login", "recognition"],
  input: ["dictation", "overlay", "settings", "speechmike"],
  library: ["editor", "history"],
  login: [],
  onboarding: ["dictation", "library", "settings"],
  overlay: ["settings"],
  recognition: [],
  remote: [],
  settings: [],
  updates: ["settings"],
  speechmike: ["recognition", "settings"],
  widget: ["dictation", "documents", "overlay", "remote", "settings"],
  workspace: ["dictation", "documents", "history", "login", "recognition", "settings", "speechmike"],
};

/** What each shared module may use of the other shared modules. Features use them all. */
const SHARED_DEPENDENCIES = {
  assets: [],
  lib: [],
  model: [],
  session: ["shell", "ui"],
  shell: [],
  ui: [],
};

/** Shared modules without an index: their files are imported by URL. */
const OPEN_MODULES = new Set(["shared/assets"]);

function checkTable(layer, table) {
  const folders = fs
    .readdirSync(path.join(HERE, "src", layer), { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name);
  const undeclared = folders.filter((name) => !(name in table));
  if (undeclared.length) throw new Error(`eslint.config.js: declare src/${layer}/${undeclared.join(", ")} in the ${layer} table`);
  for (const [name, uses] of Object.entries(table)) {
    for (const used of uses) if (!(used in table)) throw new Error(`eslint.config.js: ${layer}/${name} uses unknown ${layer}/${used}`);
  }
  const state = new Map();
  const visit = (name, trail) => {
    if (state.get(name) === "done") return;
    if (state.get(name) === "open") throw new Error(`eslint.config.js: cycle between ${layer}: ${[...trail, name].join(" → ")}`);
    state.set(name, "open");
    for (const used of table[name]) visit(used, [...trail, name]);
    state.set(name, "done");
  };
  for (const name of Object.keys(table)) visit(name, []);
}

checkTable("features", FEATURE_DEPENDENCIES);
checkTable("shared", SHARED_DEPENDENCIES);

const features = Object.keys(FEATURE_DEPENDENCIES).map((name) => `features/${name}`);
const shared = Object.keys(SHARED_DEPENDENCIES).map((name) => `shared/${name}`);

/** Every module and the modules it may use. */
const MODULES = new Map([
  ["app", [...features, ...shared]],
  ...Object.entries(FEATURE_DEPENDENCIES).map(([name, uses]) => [`features/${name}`, [...uses.map((u) => `features/${u}`), ...shared]]),
  ...Object.entries(SHARED_DEPENDENCIES).map(([name, uses]) => [`shared/${name}`, uses.map((u) => `shared/${u}`)]),
]);

function layerZones() {
  const zones = [];
  for (const [target, uses] of MODULES) {
    for (const from of MODULES.keys()) {
      if (from === target) continue;
      const zone = { target: `./src/${target}`, from: `./src/${from}` };
      if (!uses.includes(from)) {
        zones.push({ ...zone, message: `${target} may not use ${from} (see the tables in eslint.config.js).` });
      } else if (!OPEN_MODULES.has(from)) {
        // Tests may share the helpers of another module's tests and take
        // what only tests use from its testing.ts; lazy.ts is the entry of
        // the pages a module loads on demand.
        zones.push({
          ...zone,
          except: ["./index.ts", "./lazy.ts", "./testing.ts", "./__tests__"],
          message: `use ${from} through its index.ts.`,
        });
      }
    }
  }
  return zones;
}

export default defineConfig(
  { ignores: ["dist/", "node_modules/", "public/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      // The files that an import leads to are read as TypeScript too, else the cycle check cannot follow them.
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createTypeScriptImportResolver({ project: path.join(HERE, "tsconfig.json") })],
    },
    rules: {
      // Unused on purpose: a leading underscore, or the rest of an object taken apart.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", ignoreRestSiblings: true }],
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "import-x/no-restricted-paths": ["error", { basePath: HERE, zones: layerZones() }],
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            { regex: "(^|/)__tests__(/|$)", message: "Test helpers are for tests only." },
            { regex: "(^|/)testing$", message: "A module's testing.ts is for tests only." },
          ],
        },
      ],
    },
  },
  {
    files: ["src/**/__tests__/**/*.{ts,tsx}", "vitest.setup.ts"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: { "no-restricted-imports": "off" },
  },
  {
    // One place for tests: a __tests__ folder beside the code they test.
    files: ["src/**/*.test.{ts,tsx}"],
    ignores: ["src/**/__tests__/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        { selector: "Program", message: "Test files live in a __tests__ folder beside the code they test." },
      ],
    },
  },
  {
    files: ["vite.config.ts", "vitest.config.ts", "eslint.config.js", "scripts/**/*.mjs"],
    languageOptions: { globals: { ...globals.node } },
  },
);
