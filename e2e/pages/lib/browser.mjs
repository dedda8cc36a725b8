// Debian's chromium driven by playwright-core, one fresh profile per launch.
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { fakeBridgeScript } from "./fake-bridge.mjs";
import { startStaticServer } from "./static-server.mjs";
import { CHROMIUM, CHROMIUM_FLAGS } from "../../lib/chromium.mjs";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const DIST = process.env.TOLVEK_WEB_DIST ?? path.join(ROOT, "web/dist");

const GUIDE_SEEN = `try { if (!localStorage.getItem('tolvek.onboarding.v1')) localStorage.setItem('tolvek.onboarding.v1', JSON.stringify({
  version: 0,
  state: { status: 'seen', skippedSetup: true, dismissedReste: true, createdTemplate: false, createdShortcut: false },
})); } catch { /* a frame without storage */ }`;

/**
 * Starts the static server and a browser. `desktop: true` installs the fake
 * bridge so the page believes it runs inside the application.
 * Unless `guide` is asked for, the profile has been through the onboarding
 * guide and put its reminder card away, so that neither covers the page.
 * @param {{ desktop?: boolean, guide?: boolean, viewport?: { width: number, height: number }, userAgent?: string, hasTouch?: boolean }} [options]
 */
export async function openUi({ desktop = false, guide = false, viewport = { width: 987, height: 680 }, userAgent, hasTouch = false } = {}) {
  const server = await startStaticServer(DIST);
  const profile = await mkdtemp(path.join(os.tmpdir(), "tolvek-pages-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
    locale: "fr-FR",
    userAgent,
    hasTouch,
  });
  if (desktop) await context.addInitScript({ content: await fakeBridgeScript() });
  if (!guide) await context.addInitScript({ content: GUIDE_SEEN });
  // No backend in these suites: its calls fail fast instead of waiting.
  await context.route(/^http:\/\/localhost:8787\//, (route) => route.fulfill({ status: 503, body: "" }));
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  return {
    page,
    errors,
    url: (p) => `${server.origin}${p}`,
    async close() {
      await context.close();
      await server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
