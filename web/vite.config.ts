import { execSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath, URL } from "node:url";
import { defineConfig, type HtmlTagDescriptor, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { SIDE_EFFECT_MODULES } from "./side-effect-modules";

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

// The first frame of a page needs little of the style sheet: the colours,
// the page's box, the main window's frame (src/app/frame.css) and the face
// its brand is written in. Those go inline in the page head. The sheet
// itself (140 kB, mostly utilities and icons) is only named there: WebKit
// holds the first frame while any sheet is arriving, even one for the print
// medium. The entry asks for it (in the main window once the frame has
// painted) and turns it on before any view renders (src/app/page-styles.ts).
const FRAME_STYLES = fileURLToPath(new URL("./src/app/frame.css", import.meta.url));
const FRAME_FACES = ["noto-serif-latin-500-normal"];

function inlineFrameStyles(faces: readonly string[]): Plugin {
  return {
    name: "tolvek:inline-frame-styles",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context): { html: string; tags: HtmlTagDescriptor[] } {
        const link = /<link rel="stylesheet"([^>]*) href="(\/assets\/[^"]+\.css)"([^>]*)>/;
        const found = html.match(link);
        if (!found || html.match(new RegExp(link, "g"))?.length !== 1) {
          throw new Error("feuille de style de la page introuvable dans index.html");
        }
        const sheet = context.bundle?.[found[2].slice(1)];
        if (!sheet || sheet.type !== "asset") throw new Error(`feuille de style absente du build : ${found[2]}`);
        const css = String(sheet.source);
        const fontFaces = css.match(/@font-face\s*\{[^}]*\}/g) ?? [];
        const frameFaces = faces.map((face) => {
          const rule = fontFaces.find((rule) => rule.includes(`/${face}-`));
          if (!rule) throw new Error(`police du premier cadre absente de la feuille de style : ${face}`);
          return rule;
        });
        const frame = readFileSync(FRAME_STYLES, "utf8")
          .replace(/\/\*[\s\S]*?\*\//g, "")
          .replace(/\s+/g, " ")
          .trim();
        return {
          html: html.replace(link, `<link rel="stylesheet"$1 data-tolvek-href="$2"$3 media="print" data-tolvek-styles>`),
          // Last in the head: the frame's faces are asked for by their preloads
          // above, which this rule then uses, not by a second request of its own.
          tags: [{ tag: "style", children: `${frameFaces.join("")}${frame}`, injectTo: "head" }],
        };
      },
    },
  };
}

// Our modules only declare, except the style sheets and the modules listed
// here, which do something when imported (a statement at their top level
// that is not a declaration: the entry's start, a feature registering itself
// with the session layer, a subscription). Every other module of src is
// declared free of side effects: a page that only a lazy route uses stays out
// of the main window's chunks even when the feature's index lists it, and a
// module that takes one helper of a feature (the word diff of the editor)
// does not bring the rest of it. A module left out of this list would lose
// its top-level statements in the production bundle only, whenever nothing
// it exports is used: src/app/__tests__/side-effects.test.ts fails when the
// list (side-effect-modules.ts) and the modules' top-level statements
// disagree. Packages keep their own declaration.

const WEB_ROOT = fileURLToPath(new URL(".", import.meta.url));
const sideEffectFiles = new Set(SIDE_EFFECT_MODULES.map((module) => `${WEB_ROOT}${module}`));

function hasSideEffects(id: string): boolean | undefined {
  if (id.includes("/node_modules/") || !id.startsWith(`${WEB_ROOT}src/`)) return undefined;
  const file = id.split("?")[0];
  return file.endsWith(".css") || sideEffectFiles.has(file);
}

// The production bundle must run what the development server runs: every
// declared module of the module graph must keep code in a chunk (a module
// imported for its effect alone, or an index whose only statement of its
// own is its registration, would otherwise vanish whole). The build stops
// otherwise.
function keepSideEffectModules(): Plugin {
  return {
    name: "tolvek:keep-side-effect-modules",
    apply: "build",
    generateBundle(_options, bundle) {
      const rendered = new Map<string, number>();
      for (const output of Object.values(bundle)) {
        if (output.type !== "chunk") continue;
        for (const [id, module] of Object.entries(output.modules)) {
          rendered.set(id.split("?")[0], (rendered.get(id.split("?")[0]) ?? 0) + module.renderedLength);
        }
      }
      const graph = new Set([...this.getModuleIds()].map((id) => id.split("?")[0]));
      const lost = [...sideEffectFiles].filter((file) => graph.has(file) && !rendered.get(file));
      if (lost.length > 0) throw new Error(`modules à effets absents du bundle : ${lost.join(", ")}`);
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), preloadFonts(FRAME_FONTS), inlineFrameStyles(FRAME_FACES), keepSideEffectModules()],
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
