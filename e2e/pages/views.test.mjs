import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { openUi } from "./lib/browser.mjs";

async function backgrounds(page) {
  return page.evaluate(() => [document.documentElement.style.background, document.body.style.background]);
}

describe("secondary windows", () => {
  let ui;
  before(async () => {
    ui = await openUi({ desktop: true, viewport: { width: 300, height: 248 } });
  });
  after(async () => ui?.close());

  for (const [view, testId] of [
    ["overlay", "overlay-page"],
    ["ambient-widget", "ambient-widget"],
  ]) {
    test(`?view=${view} renders its page alone on a transparent background`, async () => {
      const { page } = ui;
      await page.goto(ui.url(`/index.html?view=${view}`));
      await page.getByTestId(testId).waitFor();
      assert.equal(await page.getByTestId("app-layout").count(), 0);
      assert.equal(await page.getByTestId("toast-viewport").count(), 0);
      assert.deepEqual(await backgrounds(page), ["transparent", "transparent"]);
      // Without the router nothing rewrote the address.
      assert.equal(new URL(page.url()).pathname, "/index.html");
    });
  }

  test("any other view value renders the main application", async () => {
    const { page } = ui;
    await page.goto(ui.url("/?view=autre"));
    await page.getByTestId("app-layout").waitFor();
    assert.equal(await page.getByTestId("overlay-page").count(), 0);
    assert.deepEqual(await backgrounds(page), ["", ""]);
    assert.deepEqual(ui.errors, []);
  });

  // The overlay runs no React theme hook, so its classes come from the page's inline script alone.
  for (const [stored, scheme, expected] of [
    ['{"state":{"theme":"dark"},"version":0}', "light", "dark"],
    ['{"state":{"theme":"light"},"version":0}', "dark", "light"],
    ['{"state":{"theme":"system"},"version":0}', "dark", "dark"],
    [null, "dark", "dark"],
    [null, "light", "light"],
    ["{pas du json", "dark", ""],
  ]) {
    test(`the inline theme script gives "${expected}" for ${stored} under a ${scheme} scheme`, async () => {
      const { page } = ui;
      await page.emulateMedia({ colorScheme: scheme });
      await page.goto(ui.url("/index.html?view=overlay"));
      await page.evaluate((value) => {
        if (value === null) localStorage.removeItem("tolvek-theme");
        else localStorage.setItem("tolvek-theme", value);
      }, stored);
      await page.reload();
      await page.getByTestId("overlay-page").waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.className), expected);
    });
  }
});
