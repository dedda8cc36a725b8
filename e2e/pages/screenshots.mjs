// Pictures of the built UI as a user sees it: the main layout at the main
// window's size, the overlay and the widget at theirs. Not a test; run by hand:
//   node e2e/pages/screenshots.mjs [output folder]
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { ROOT, openUi } from "./lib/browser.mjs";

const out = path.resolve(process.argv[2] ?? path.join(ROOT, "e2e/artifacts/pages"));
await mkdir(out, { recursive: true });

const shots = [
  { name: "main-layout", path: "/", viewport: { width: 987, height: 680 } },
  { name: "settings-dialog", path: "/", viewport: { width: 987, height: 680 }, settings: true },
  { name: "overlay", path: "/index.html?view=overlay", viewport: { width: 260, height: 64 } },
  { name: "ambient-widget", path: "/index.html?view=ambient-widget", viewport: { width: 300, height: 248 } },
];

for (const shot of shots) {
  const ui = await openUi({ desktop: true, viewport: shot.viewport });
  try {
    await ui.page.goto(ui.url(shot.path));
    await ui.page.waitForLoadState("networkidle");
    if (shot.settings) {
      await ui.page.getByTestId("sidebar-nav-settings").click();
      await ui.page.getByTestId("settings-nav").waitFor();
    }
    await ui.page.evaluate(() => document.fonts.ready);
    await ui.page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
    const file = path.join(out, `${shot.name}.png`);
    await ui.page.screenshot({ path: file });
    console.log(file);
  } finally {
    await ui.close();
  }
}
