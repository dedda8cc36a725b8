// The settings panel of the main window, reached as a user reaches it.
import { click, waitForElement } from "./app-page.mjs";

export const present = (session, selector) => session.execute(`arguments[0](document.querySelector(${JSON.stringify(selector)}) !== null)`);
export const textIn = (session, selector) =>
  session.execute(`arguments[0](document.querySelector(${JSON.stringify(selector)})?.textContent ?? null)`);
export const attribute = (session, selector, name) =>
  session.execute(`arguments[0](document.querySelector(${JSON.stringify(selector)})?.getAttribute(${JSON.stringify(name)}) ?? null)`);

export async function openSettings(session) {
  await click(session, await waitForElement(session, '[data-testid="sidebar-nav-settings"]'));
  await waitForElement(session, '[data-testid="settings-nav"]');
}

// The navigation scrolls on its own, where the driver finds its buttons out of
// reach in a small window: they are pressed from the page.
export async function press(session, selector) {
  await waitForElement(session, selector);
  await session.execute(`const done = arguments[0]; document.querySelector(${JSON.stringify(selector)}).click(); done(null)`);
}

export async function showPane(session, group, pane) {
  if ((await attribute(session, `[data-testid="settings-group-${group}"]`, "aria-expanded")) !== "true") {
    await press(session, `[data-testid="settings-group-${group}"]`);
  }
  await press(session, `[data-testid="settings-pane-${pane}"]`);
  await waitForElement(session, `[data-testid="settings-pane-body-${pane}"]`);
}
