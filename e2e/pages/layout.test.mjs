import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { openUi } from "./lib/browser.mjs";

const NAV_IDS = ["home", "documents", "dictionary", "shortcuts", "templates", "settings"].map((id) => `sidebar-nav-${id}`);

async function currentIds(page) {
  return page.$$eval('[data-testid^="sidebar-nav-"][aria-current="page"]', (nodes) => nodes.map((n) => n.dataset.testid));
}

describe("main layout in the desktop application", () => {
  let ui;
  before(async () => {
    ui = await openUi({ desktop: true });
  });
  after(async () => ui?.close());

  test("frames the home page with the sidebar, header and account area", async () => {
    const { page } = ui;
    await page.goto(ui.url("/"));
    await page.getByTestId("app-layout").waitFor();
    for (const id of [...NAV_IDS, "sidebar-user", "page-header-title", "new-document-button", "view-enter", "tolvek-home-workspace"]) {
      assert.equal(await page.getByTestId(id).count(), 1, `${id} is shown once`);
    }
    assert.equal(await page.getByTestId("page-header-title").textContent(), "Accueil");
    assert.deepEqual(await currentIds(page), ["sidebar-nav-home"]);
    assert.match(await page.getByTestId("sidebar-user").textContent(), /Inscription gratuite.*Connexion.*v0\.3\.0 · /s);
    assert.equal(await page.title(), "Velkaro - Tolvek");
    assert.equal(await page.getAttribute("html", "lang"), "fr");
  });

  test("navigates from the sidebar and keeps Documents active on a document page", async () => {
    const { page } = ui;
    await page.goto(ui.url("/"));
    await page.getByTestId("sidebar-nav-documents").click();
    await page.waitForURL("**/documents");
    // The page's first visit loads its chunk: the frame changes with the page.
    await page.getByTestId("page-documents").waitFor();
    assert.equal(await page.getByTestId("page-header-title").textContent(), "Documents");
    await page.goto(ui.url("/documents/42"));
    await page.getByTestId("page-document").waitFor();
    assert.equal(await page.getByTestId("page-header-title").textContent(), "Document");
    assert.deepEqual(await currentIds(page), ["sidebar-nav-documents"]);
  });

  test("opens the settings dialog on the desktop panes and marks the settings item active", async () => {
    const { page } = ui;
    await page.goto(ui.url("/dictionary"));
    await page.getByTestId("sidebar-nav-settings").click();
    await page.getByTestId("settings-nav").waitFor();
    assert.ok((await currentIds(page)).includes("sidebar-nav-settings"));
    assert.equal(await page.getByTestId("settings-pane-shortcuts").getAttribute("aria-current"), "page");
    await page.getByTestId("settings-group-system").click();
    await page.getByTestId("settings-pane-overlay").click();
    assert.equal(await page.getByTestId("settings-pane-overlay").getAttribute("aria-current"), "page");
    await page.getByRole("button", { name: "Fermer les paramètres" }).click();
    await page.getByTestId("settings-nav").waitFor({ state: "detached" });
    assert.deepEqual(await currentIds(page), ["sidebar-nav-dictionary"]);
    assert.equal(new URL(page.url()).pathname, "/dictionary");
  });

  test("listens to the tray toggle while the layout is shown", async () => {
    const { page } = ui;
    await page.goto(ui.url("/"));
    await page.getByTestId("app-layout").waitFor();
    await page.waitForFunction(() => window.__TOLVEK_FAKE__.listenerCount("tray-toggle-recording") === 1);
    await page.goto(ui.url("/login"));
    await page.getByTestId("page-login").waitFor();
    assert.equal(await page.evaluate(() => window.__TOLVEK_FAKE__.listenerCount("tray-toggle-recording")), 0);
  });

  test('an unknown route lands on "/" without adding a history entry', async () => {
    const { page } = ui;
    await page.goto(ui.url("/documents"));
    await page.getByTestId("page-documents").waitFor();
    await page.evaluate(() => {
      history.pushState({}, "", "/nulle/part");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.waitForURL((url) => url.pathname === "/");
    await page.getByTestId("tolvek-home-workspace").waitFor();
    await page.goBack();
    await page.waitForURL((url) => url.pathname === "/documents");
    await page.goto(ui.url("/une/page/inconnue"));
    await page.waitForURL((url) => url.pathname === "/");
    assert.deepEqual(ui.errors, []);
  });
});

describe("main layout in a desktop browser", () => {
  let ui;
  before(async () => {
    ui = await openUi();
  });
  after(async () => ui?.close());

  test("offers the web panes and installs no tray listener", async () => {
    const { page } = ui;
    await page.goto(ui.url("/"));
    await page.getByTestId("sidebar-nav-settings").click();
    await page.getByTestId("settings-nav").waitFor();
    assert.equal(await page.getByTestId("settings-pane-appearance").getAttribute("aria-current"), "page");
    assert.equal(await page.getByTestId("settings-pane-shortcuts").count(), 0);
    assert.equal(await page.getByText("Overlay, Dock et mises à jour : application desktop.").count(), 1);
    assert.equal(await page.evaluate(() => "__TOLVEK_FAKE__" in window), false);
  });

  test("collapses the sidebar on a narrow window", async () => {
    const { page } = ui;
    await page.setViewportSize({ width: 700, height: 600 });
    await page.goto(ui.url("/"));
    const width = await page.getByTestId("sidebar").evaluate((node) => node.getBoundingClientRect().width);
    assert.equal(width, 64);
    await page.setViewportSize({ width: 987, height: 680 });
    await page.waitForFunction(() => document.querySelector('[data-testid="sidebar"]').getBoundingClientRect().width === 240);
  });
});

describe("main layout on a phone browser", () => {
  let ui;
  before(async () => {
    ui = await openUi({
      viewport: { width: 390, height: 844 },
      hasTouch: true,
      userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
    });
  });
  after(async () => ui?.close());

  test("shows the title bar and tab bar in place of the sidebar", async () => {
    const { page } = ui;
    await page.goto(ui.url("/"));
    await page.getByTestId("mobile-tab-bar").waitFor();
    assert.equal(await page.getByTestId("sidebar").count(), 0);
    assert.equal(await page.getByTestId("chrome-title-bar").count(), 1);
    await page.getByTestId("mobile-tab-settings").click();
    await page.getByTestId("settings-hub").waitFor();
    assert.equal(await page.getByTestId("new-document-button").count(), 0);
    await page.getByTestId("settings-hub-row-language").click();
    await page.getByTestId("settings-mobile-pane").waitFor();
    await page.getByRole("button", { name: "Retour aux paramètres" }).click();
    await page.getByTestId("settings-hub").waitFor();
  });

  test("hides the chrome on a document page", async () => {
    const { page } = ui;
    await page.goto(ui.url("/documents/7"));
    await page.getByTestId("page-document").waitFor();
    assert.equal(await page.getByTestId("mobile-tab-bar").count(), 0);
    assert.equal(await page.getByTestId("chrome-title-bar").count(), 0);
  });
});

// A dialog's opening animation is caught at its first frame: the dialog must
// already stand where it ends, or a press during the animation and its
// release after it land on different elements, and the click is lost.
const HOLD_DIALOG_OPENING = `new MutationObserver((_, observer) => {
  const dialog = document.querySelector('[role="dialog"]');
  if (!dialog) return;
  observer.disconnect();
  window.__dialogOpening = dialog.getAnimations();
  for (const animation of window.__dialogOpening) {
    animation.pause();
    animation.currentTime = 0;
  }
}).observe(document, { childList: true, subtree: true });`;

describe("a dialog opening", () => {
  let ui;
  before(async () => {
    ui = await openUi({ desktop: true, guide: true });
  });
  after(async () => ui?.close());

  test("fades and grows in place: its first frame has the centre of its last", async () => {
    const { page } = ui;
    await page.addInitScript({ content: HOLD_DIALOG_OPENING });
    await page.goto(ui.url("/"));
    await page.getByTestId("onboarding-dialog").waitFor({ state: "attached" });
    const { animations, first, last, window } = await page.evaluate(() => {
      const dialog = document.querySelector('[data-testid="onboarding-dialog"]');
      const centre = () => {
        const box = dialog.getBoundingClientRect();
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      };
      const opening = window.__dialogOpening ?? [];
      const start = centre();
      for (const animation of opening) animation.finish();
      return { animations: opening.length, first: start, last: centre(), window: { x: innerWidth / 2, y: innerHeight / 2 } };
    });
    assert.ok(animations > 0, "the dialog opens with an animation");
    for (const axis of ["x", "y"]) {
      assert.ok(Math.abs(first[axis] - last[axis]) < 1, `${axis}: first frame ${first[axis]}, last ${last[axis]}`);
      assert.ok(Math.abs(last[axis] - window[axis]) < 1, `${axis}: centred in the window`);
    }
  });
});
