// The overlay window as the main window drives it: a recording state shows
// the card at the bottom centre of the screen without taking the focus, a
// level stream moves its sound wave, and "idle" hides it again.
//
// The main page replays, through the bridge, the calls its overlay driver
// makes for a state push (event, window settings, placement, show, pinning):
// the page has no switch that would let a test call the driver itself, and
// adding one only for tests would change what ships.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startDriver, newSession, windowsWithPages } from "./lib/webdriver.mjs";
import { waitForElement } from "./lib/app-page.mjs";
import { run, waitFor } from "./lib/process.mjs";
import { absolutePosition, activeWindow, appWindows, windowInfo, property } from "./lib/x11.mjs";

let driver;
let session;
let overlayId;
let handles;

// In the current page: emits `tolvek:state` and applies the window steps of a push.
const PUSH_STATE = `
  const [state, done] = arguments;
  const bridge = window.__TOLVEK_BRIDGE__;
  const call = (name, args) => bridge.invoke(name, args);
  const win = (command, value) => call('plugin:window|' + command, value === undefined ? { label: 'overlay' } : { label: 'overlay', value });
  (async () => {
    await call('plugin:event|emit', { event: 'tolvek:state', payload: state });
    if (state.status === 'error' || (state.status === 'idle' && state.alwaysVisible !== true)) {
      await win('hide');
      return { hidden: true };
    }
    await win('set_focusable', false);
    await win('set_visible_on_all_workspaces', true);
    await win('set_ignore_cursor_events', true);
    const monitor = await call('plugin:window|current_monitor', { label: 'main' });
    const scale = monitor.scaleFactor || 1;
    const screen = { width: monitor.size.width / scale, height: monitor.size.height / scale };
    const x = Math.round((screen.width - 260) / 2) + monitor.position.x / scale;
    const y = Math.round(screen.height - 24 - 64) + monitor.position.y / scale;
    await win('set_position', { type: 'Logical', x, y });
    await win('show');
    await call('pin_floating_windows_to_all_desktops', {});
    return { x, y, screen };
  })().then(done, (error) => done({ error: String(error) }));`;

const EMIT_LEVELS = `
  const [levels, done] = arguments;
  (async () => {
    for (const level of levels) {
      await window.__TOLVEK_BRIDGE__.invoke('plugin:event|emit', { event: 'tolvek:level', payload: level });
      await new Promise((resolve) => setTimeout(resolve, 45));
    }
  })().then(() => done(true), (error) => done(String(error)));`;

const BAR_HEIGHTS = `
  const done = arguments[arguments.length - 1];
  const wave = document.querySelector('[data-testid="overlay-soundwave"]');
  done(wave ? Array.from(wave.children, (bar) => Number(bar.dataset.barHeight)) : null);`;

async function inWindow(handle, script, args = []) {
  await session.switchTo(handle);
  return session.execute(script, args);
}

before(async () => {
  driver = await startDriver();
  session = await newSession(driver);
  await waitFor(() => session.execute("arguments[0](!!window.__TOLVEK_BRIDGE__)"), { what: "the bridge in the page" });
  const appPid = Number((await run("pgrep", ["-P", String(driver.pid)])).trim().split("\n")[0]);
  const windows = await waitFor(
    async () => {
      const found = await appWindows(appPid);
      return found.main && found.overlay ? found : null;
    },
    { what: "the application windows" },
  );
  overlayId = windows.overlay;
  handles = { main: null, overlay: null };
  for (const { handle, url } of await windowsWithPages(session)) {
    if (url.includes("view=overlay")) handles.overlay = handle;
    else if (!url.includes("view=")) handles.main = handle;
  }
  assert.ok(handles.main && handles.overlay, "the main and overlay pages under automation");
  // The main layout pushes the overlay its own state once it has mounted
  // ("idle"); under load it can mount after the overlay page is ready, and
  // its push would then land over the test's. The test's pushes start once
  // the layout is there and its mount has had a moment to send its push.
  await session.switchTo(handles.main);
  await waitForElement(session, '[data-testid="app-layout"]', { timeout: 30000 });
  await session.execute("const done = arguments[0]; setTimeout(() => done(true), 300);");
  await inWindow(
    handles.overlay,
    `const done = arguments[0];
    const ready = () => document.querySelector('[data-testid="overlay-status-pill"]') ? done(true) : setTimeout(ready, 50);
    ready();`,
  );
});

after(async () => {
  await session?.delete();
  await driver?.stop();
});

test("a recording state shows the overlay at bottom centre, unfocused; a level stream moves its wave; idle hides it", async () => {
  assert.equal((await windowInfo(overlayId)).mapped, false, "the overlay starts hidden");
  const focusedBefore = await activeWindow();

  const pushed = await inWindow(handles.main, PUSH_STATE, [{ status: "recording", mode: "dictation", position: "bottom-center" }]);
  assert.equal(pushed.error, undefined, JSON.stringify(pushed));
  await waitFor(async () => (await windowInfo(overlayId)).mapped, { what: "overlay mapped" });
  const expected = { x: Math.round((pushed.screen.width - 260) / 2), y: pushed.screen.height - 24 - 64 };
  assert.deepEqual(expected, { x: 830, y: 992 }, "a 1920 × 1080 screen");
  await waitFor(
    async () => {
      const at = await absolutePosition(overlayId);
      return at.x === expected.x && at.y === expected.y;
    },
    { what: `overlay at ${expected.x},${expected.y}` },
  );
  const info = await windowInfo(overlayId);
  assert.deepEqual({ width: info.width, height: info.height }, { width: 260, height: 64 });
  assert.notEqual(await activeWindow(), overlayId, "the overlay never takes the focus");
  assert.equal(await activeWindow(), focusedBefore);
  assert.match(await property(overlayId, "_NET_WM_STATE"), /_NET_WM_STATE_STICKY/);

  const resting = await waitFor(() => inWindow(handles.overlay, BAR_HEIGHTS), { what: "the sound wave" });
  assert.ok(
    resting.every((height) => height === 3),
    `a still wave before any level: ${resting}`,
  );
  assert.equal(
    await inWindow(handles.overlay, `arguments[0](document.querySelector('[data-testid="overlay-page"]').dataset.status)`),
    "recording",
  );

  assert.equal(await inWindow(handles.main, EMIT_LEVELS, [[0.2, 0.5, 0.9, 0.9]]), true);
  const loud = await waitFor(
    async () => {
      const heights = await inWindow(handles.overlay, BAR_HEIGHTS);
      return heights && heights[8] > 15 ? heights : null;
    },
    { what: "the wave raised by a loud level" },
  );
  assert.ok(loud[8] > loud[0], `highest in the middle: ${loud}`);
  assert.equal(await inWindow(handles.main, EMIT_LEVELS, [[0.1]]), true);
  await waitFor(async () => (await inWindow(handles.overlay, BAR_HEIGHTS))?.[8] < 6, { what: "the wave lowered by a quiet level" });

  const hidden = await inWindow(handles.main, PUSH_STATE, [{ status: "idle", mode: "dictation", position: "bottom-center" }]);
  assert.deepEqual(hidden, { hidden: true });
  await waitFor(async () => !(await windowInfo(overlayId)).mapped, { what: "overlay hidden on idle" });
  assert.equal(
    await inWindow(handles.overlay, `arguments[0](document.querySelector('[data-testid="overlay-page"]').dataset.status)`),
    "idle",
  );
});
