// The three windows share one web process: the floating windows' pages start
// only once the main page has painted its first frame.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startDriver, newSession, windowsWithPages } from "./lib/webdriver.mjs";

let driver;
let session;

before(async () => {
  driver = await startDriver();
  session = await newSession(driver);
});

after(async () => {
  await session?.delete();
  await driver?.stop();
});

// The page's start and its first contentful paint, on the wall clock (ms).
const TIMES = `const done = arguments[arguments.length - 1];
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  done({ started: performance.timeOrigin, painted: paint ? performance.timeOrigin + paint.startTime : null });`;

test("the floating windows start their pages after the main page has painted", async () => {
  const pages = await windowsWithPages(session);
  const times = {};
  for (const { handle, url } of pages) {
    await session.switchTo(handle);
    const view = new URL(url).searchParams.get("view") ?? "main";
    times[view] = await session.execute(TIMES);
  }
  assert.deepEqual(Object.keys(times).sort(), ["ambient-widget", "main", "overlay"]);
  assert.notEqual(times.main.painted, null, "the main page painted");
  for (const view of ["overlay", "ambient-widget"]) {
    assert.ok(
      times[view].started >= times.main.painted,
      `${view} started ${Math.round(times.main.painted - times[view].started)} ms before the main page's first paint`,
    );
  }
});
