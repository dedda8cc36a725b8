import { execSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath, URL } from "node:url";
import { defineConfig, type HtmlTagDescriptor, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The build label shown in the sidebar is fixed when the bundle is made, so a
// screenshot or a bug report always names the exact revision it came from.
function sourceRevision(): string {
  if (process.env.TOLVEK_BUILD_REVISION) return process.env.TOLVEK_BUILD_REVISION;
  try {
    return execSync("git rev-parse --short HEAD", { stdio: ["ignore", "pipe", "ignore"] })
      .toString()
      .trim();
  } catch {
    return "dev";
  }
}

function buildMoment(): string {
  const now = new Date();
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(now.getDate())}/${two(now.getMonth() + 1)} ${two(now.getHours())}:${two(now.getMinutes())}`;
}

// The fonts the layout frame is drawn with. WebKit holds a page's first paint
// while a font its text needs is loading: the page head asks for them at
// once, beside the first script, not when the frame is first laid out.
const FRAME_FONTS = [
  "inter-latin-400-normal",
  "inter-latin-500-normal",
  "inter-latin-600-normal",
  "noto-serif-latin-500-normal",
  "noto-serif-latin-700-normal",
  "fa-solid-900",
];

function preloadFonts(fonts: readonly string[]): Plugin {
  return {
    name: "tolvek:preload-fonts",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context): HtmlTagDescriptor[] {
        const files = Object.keys(context.bundle ?? {});
        return fonts.map((font) => {
          const file = files.find((name) => name.startsWith(`assets/${font}-`) && name.endsWith(".woff2"));
          // A renamed font file would silently lose its preload: stop the build instead.
          if (!file) throw new Error(`police à précharger absente du build : ${font}`);
          return {
            tag: "link",
            attrs: { rel: "preload", href: `/${file}`, as: "font", type: "font/woff2", crossorigin: "" },
            injectTo: "head",
          };
        });
      },
    },
  };
}

// Our modules only declare, except these: the styles, the entry, the wiring
// module imported for what it plugs together, and a module's index.ts that
// registers its feature with the session layer when imported (a call at its
// top level). Said so, a page that only a lazy route uses stays out of the
// main window's chunks even when the feature's index lists it, and a module
// that takes one helper of a feature (the word diff of the editor) does not
// bring the rest of it. Packages keep their own declaration.
const SIDE_EFFECT_MODULES = [/\.css$/, /\/src\/main\.tsx$/, /\/src\/app\/wiring\/session-documents\.ts$/];
const INDEX_MODULE = /\/src\/(features|shared)\/[^/]+(\/[^/]+)*\/index\.ts$/;
const TOP_LEVEL_CALL = /^[A-Za-z_$][\w$.]*\(.*\);\s*$/m;

const registersOnImport = new Map<string, boolean>();

function hasSideEffects(id: string): boolean | undefined {
  if (id.includes("/node_modules/") || !id.includes("/src/")) return undefined;
  if (SIDE_EFFECT_MODULES.some((pattern) => pattern.test(id))) return true;
  if (!INDEX_MODULE.test(id)) return false;
  let registers = registersOnImport.get(id);
  if (registers === undefined) {
    registers = TOP_LEVEL_CALL.test(readFileSync(id, "utf8"));
    registersOnImport.set(id, registers);
  }
  return registers;
}

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), preloadFonts(FRAME_FONTS)],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  define: {
    __TOLVEK_REVISION__: JSON.stringify(sourceRevision()),
    __TOLVEK_BUILT_AT__: JSON.stringify(buildMoment()),
  },
  server: { port: 5174, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // Every asset must be a file of dist: the CSP has no data: scripts and the
    // native asset table embeds files, so nothing is inlined as a data URL.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: { treeshake: { moduleSideEffects: hasSideEffects } },
  },
  worker: { format: "es" },
});
