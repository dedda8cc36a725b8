// The host as a user meets it: start-up, windows, tray, close and quit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startApp, waitFor } from "./lib/process.mjs";
import { appWindows, windowInfo, minSize, desktopOf, closeWindow } from "./lib/x11.mjs";
import { activateTray, clickMenuItem, trayProperty } from "./lib/dbus.mjs";

const ALL_DESKTOPS = 0xffffffff;

async function startedApp() {
  const app = startApp();
  await app.waitForLine(/INFO velkaro_tolvek_lib: Velkaro Tolvek démarré avec succès/, { timeout: 20000 });
  const windows = await waitFor(
    async () => {
      const found = await appWindows(app.child.pid);
      return found.main && found.overlay && found["ambient-widget"] ? found : null;
    },
    { what: "the three windows" },
  );
  return { app, windows };
}

test("start-up prints its two lines and lays out the three windows", async () => {
  const { app, windows } = await startedApp();
  try {
    assert.ok(app.lines.some((l) => / INFO velkaro_tolvek_lib::speechmike: SpeechMike : thread d'écoute HID démarré/.test(l)));

    const main = await waitFor(
      async () => {
        const info = await windowInfo(windows.main);
        return info.mapped ? info : null;
      },
      { what: "main mapped" },
    );
    assert.deepEqual({ width: main.width, height: main.height }, { width: 987, height: 680 });
    assert.deepEqual(await minSize(windows.main), { width: 800, height: 494 });

    for (const label of ["overlay", "ambient-widget"]) {
      const info = await windowInfo(windows[label]);
      // The host creates both hidden; the main page then shows the widget when
      // its visibility setting says "always" (the default).
      if (label === "overlay") assert.equal(info.mapped, false, `${label} must start hidden`);
      assert.equal(
        await waitFor(async () => (await desktopOf(windows[label])) === ALL_DESKTOPS, { what: `${label} on every desktop` }),
        true,
      );
    }
  } finally {
    await app.stop();
  }
});

test("closing a window hides it; the tray click brings the main window back; quit exits 0", async () => {
  const { app, windows } = await startedApp();
  try {
    await waitFor(async () => (await windowInfo(windows.main)).mapped, { what: "main mapped" });
    await closeWindow(windows.main);
    await waitFor(async () => !(await windowInfo(windows.main)).mapped, { what: "main hidden after close" });
    assert.equal(app.child.exitCode, null, "the process lives on");

    assert.match(await trayProperty(app.child.pid, "ToolTip"), /Velkaro Tolvek/);
    await activateTray(app.child.pid);
    await waitFor(async () => (await windowInfo(windows.main)).mapped, { what: "main shown by the tray" });

    await clickMenuItem(app.child.pid, "Quitter");
    const { code } = await app.exited;
    assert.equal(code, 0);
  } finally {
    await app.stop();
  }
});
