// What the main window's first frame waits for, and what each window loads.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { openUi } from "./lib/browser.mjs";

const BACKEND = /^http:\/\/localhost:8787\//;

// Scripts of the built interface that a page asked for, by chunk name
// ("main-view" for /assets/main-view-<hash>.js).
function recordChunks(page) {
  const chunks = new Set();
  const onRequest = (request) => {
    const match = new URL(request.url()).pathname.match(/^\/assets\/(.+)-[\w-]{8}\.js$/);
    if (match) chunks.add(match[1]);
  };
  page.on("request", onRequest);
  return { chunks, stop: () => page.off("request", onRequest) };
}

const listed = (chunks) => [...chunks].sort().join(", ");

async function waitUntil(condition, what, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

describe("the main window at start-up", () => {
  let ui;
  before(async () => {
    ui = await openUi({ desktop: true });
  });
  after(async () => ui?.close());

  test("paints its layout frame while the backend does not answer", async () => {
    const { page } = ui;
    const held = [];
    const hold = (route) => void held.push(route);
    await page.context().route(BACKEND, hold);
    try {
      await page.goto(ui.url("/"));
      await page.getByTestId("app-layout").waitFor();
      for (const id of ["sidebar-nav-home", "sidebar-user", "page-column"]) {
        assert.equal(await page.getByTestId(id).count(), 1, id);
      }
      await page.waitForFunction(() => performance.getEntriesByName("first-contentful-paint").length > 0);
      // The start-up did ask the backend, which still has not answered.
      await waitUntil(() => held.length > 0, "a call to the backend");
    } finally {
      await page.context().unroute(BACKEND, hold);
      await Promise.all(held.map((route) => route.fulfill({ status: 503, body: "" }).catch(() => undefined)));
    }
  });

  test("preloads every font its frame is drawn with", async () => {
    const { page } = ui;
    await page.goto(ui.url("/"));
    await page.getByTestId("app-layout").waitFor();
    await page.evaluate(() => document.fonts.ready);
    const fonts = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .map((e) => /** @type {PerformanceResourceTiming} */ (e))
        .filter((e) => /\.woff2?$/.test(e.name))
        .map((e) => ({ file: new URL(e.name).pathname, initiator: e.initiatorType })),
    );
    const preloaded = await page.$$eval('link[rel="preload"][as="font"]', (links) => links.map((l) => new URL(l.href).pathname));
    assert.ok(preloaded.length > 0, "fonts preloaded");
    assert.deepEqual(
      fonts.filter((f) => f.initiator !== "link"),
      [],
      "fonts that the frame asked for without a preload",
    );
    for (const file of preloaded)
      assert.ok(
        fonts.some((f) => f.file === file),
        `${file} fetched`,
      );
  });

  test("loads the pages and the settings panel when they are first shown", async () => {
    const { page } = ui;
    const requested = recordChunks(page);
    try {
      await page.goto(ui.url("/"));
      await page.getByTestId("app-layout").waitFor();
      await page.waitForLoadState("networkidle");
      assert.ok(requested.chunks.has("main-view"), listed(requested.chunks));
      // The floating windows' pages stay theirs: the main window only drives those windows.
      for (const chunk of ["lazy", "editor-content", "history-pages", "settings-views", "overlay-view", "ambient-widget-view"]) {
        assert.ok(!requested.chunks.has(chunk), `${chunk} loaded for the home page: ${listed(requested.chunks)}`);
      }
      await page.getByTestId("sidebar-nav-settings").click();
      await page.getByTestId("settings-nav").waitFor();
      assert.ok(requested.chunks.has("settings-views"), listed(requested.chunks));
      assert.ok(!requested.chunks.has("editor-content"), listed(requested.chunks));
      await page.keyboard.press("Escape");
      await page.getByTestId("sidebar-nav-documents").click();
      await page.waitForURL(/\/documents$/);
      await page.getByTestId("page-column").getByRole("heading").first().waitFor();
      assert.ok(requested.chunks.has("editor-content"), listed(requested.chunks));
      assert.deepEqual(ui.errors, []);
    } finally {
      requested.stop();
    }
  });
});

describe("the page's own frame, before any script", () => {
  let ui;
  before(async () => {
    ui = await openUi({ desktop: true });
  });
  after(async () => ui?.close());

  // The host names the window before the page's scripts run; the scripts of
  // the built interface (or the files `held` names) are held until `release`.
  async function openHeld(label, address, held = /\/assets\/.+\.js$/) {
    const { page } = ui;
    await page.addInitScript((name) => {
      const host = /** @type {{ __TOLVEK_WINDOW__?: unknown }} */ (/** @type {unknown} */ (window));
      // An earlier test's script ran first on this page: the last one names the window.
      Object.defineProperty(host, "__TOLVEK_WINDOW__", { value: { label: name }, configurable: true });
    }, label);
    const routes = [];
    const hold = (route) => void routes.push(route);
    await page.route(held, hold);
    await page.goto(ui.url(address), { waitUntil: "commit" });
    return {
      page,
      async release() {
        await page.unroute(held, hold);
        await Promise.all(routes.map((route) => route.continue().catch(() => undefined)));
      },
    };
  }

  test("the main window paints the frame with the brand, then the layout takes its place", async () => {
    const { page, release } = await openHeld("main", "/");
    try {
      await page.locator(".boot-frame").waitFor();
      assert.match(await page.locator(".boot-frame").innerText(), /Velkaro Tolvek/);
      await page.waitForFunction(() => performance.getEntriesByName("first-contentful-paint").length > 0);
      assert.equal(await page.getByTestId("app-layout").count(), 0);
    } finally {
      await release();
    }
    await page.getByTestId("app-layout").waitFor();
    assert.equal(await page.locator(".boot-frame").count(), 0);
  });

  test("the main window paints the frame in its own look before the page's style sheet has arrived", async () => {
    const { page, release } = await openHeld("main", "/", /\/assets\/.+\.css$/);
    try {
      await page.waitForFunction(() => performance.getEntriesByName("first-contentful-paint").length > 0);
      const look = await page.evaluate(() => {
        const style = (selector) => getComputedStyle(/** @type {Element} */ (document.querySelector(selector)));
        return {
          sheetApplied: Array.from(document.styleSheets).some(
            (sheet) => sheet.href?.includes("/assets/") && !sheet.disabled && sheet.media.mediaText !== "print",
          ),
          sidebarWidth: style(".boot-frame-sidebar").width,
          brandFont: style(".boot-frame-brand").fontFamily,
          brandSize: style(".boot-frame-brand").fontSize,
          pageBackground: style(".boot-frame-page").backgroundColor,
          bodyMargin: style("body").margin,
        };
      });
      assert.deepEqual(look, {
        sheetApplied: false,
        sidebarWidth: "240px",
        brandFont: '"Noto Serif", serif',
        brandSize: "19px",
        pageBackground: "rgb(255, 255, 255)",
        bodyMargin: "0px",
      });
      assert.equal(await page.getByTestId("app-layout").count(), 0, "no view before its style sheet");
    } finally {
      await release();
    }
    await page.getByTestId("app-layout").waitFor();
  });

  test("a floating window never shows it", async () => {
    const { page, release } = await openHeld("overlay", "/index.html?view=overlay");
    try {
      await page.locator("#root").waitFor({ state: "attached" });
      // The head's own styles (the frame's) are read; the page's sheet waits for the scripts.
      await page.waitForFunction(() => Array.from(document.styleSheets).some((sheet) => sheet.ownerNode?.nodeName === "STYLE"));
      assert.equal(await page.locator(".boot-frame").isVisible(), false);
    } finally {
      await release();
    }
  });
});

describe("the floating windows", () => {
  let ui;
  before(async () => {
    ui = await openUi({ desktop: true, viewport: { width: 300, height: 248 } });
  });
  after(async () => ui?.close());

  const MAIN_WINDOW_CHUNKS = ["main-view", "lazy", "history-pages", "settings-views", "editor-content"];
  for (const [view, testId, other] of [
    ["overlay", "overlay-page", "ambient-widget-view"],
    ["ambient-widget", "ambient-widget", "overlay-view"],
  ]) {
    test(`?view=${view} loads its own chunk and none of the main window's`, async () => {
      const { page } = ui;
      const requested = recordChunks(page);
      try {
        await page.goto(ui.url(`/index.html?view=${view}`));
        await page.getByTestId(testId).waitFor();
        await page.waitForLoadState("networkidle");
      } finally {
        requested.stop();
      }
      assert.ok(requested.chunks.has(`${view}-view`), listed(requested.chunks));
      for (const chunk of [...MAIN_WINDOW_CHUNKS, other]) {
        assert.ok(!requested.chunks.has(chunk), `${chunk} loaded by ?view=${view}: ${listed(requested.chunks)}`);
      }
    });
  }
});
