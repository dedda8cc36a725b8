// The application's own screens around the work: the onboarding guide of a
// new installation, every settings pane, the launch-at-start-up switch
// against the session's autostart folder, and a feedback report reaching the
// backend (or staying in the dialog when the backend fails).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { rm, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { APP_BINARY, waitFor } from "./lib/process.mjs";
import { backendAnswers, devCall } from "./lib/backend.mjs";
import { click, findElement, newProfile, openApp, removeProfile, waitForElement } from "./lib/app-page.mjs";
import { attribute, openSettings, present, showPane, textIn } from "./lib/settings-page.mjs";

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;

const ESCAPE = "\uE00C";
const DESKTOP_STEPS = [
  "welcome",
  "modes",
  "mode-dictation",
  "mode-assistant",
  "mode-ambient",
  "anywhere",
  "edit-anywhere",
  "voice",
  "hds",
  "setup",
  "keyboard",
  "ready",
];
const PANES = {
  general: ["shortcuts", "appearance", "language", "sounds", "updates"],
  system: ["microphone", "speechmike", "overlay", "widget", "dock"],
  account: ["profile", "feedback"],
};

const AFTER_TWO_FRAMES = `const done = arguments[0];
  requestAnimationFrame(() => requestAnimationFrame(() => done({
    guide: document.querySelector('[data-testid="onboarding-dialog"]') !== null,
    card: document.querySelector('[data-testid="onboarding-reste"]') !== null,
  })));`;
const onboardingState = async (session) =>
  JSON.parse((await session.execute(`arguments[0](localStorage.getItem('tolvek.onboarding.v1'))`)) ?? "null")?.state ?? null;
const toastText = (session) =>
  session.execute(
    `arguments[0]([...document.querySelectorAll('[data-testid="toast"], [role="status"], [role="alert"]')].map((node) => node.textContent).join(' | '))`,
  );

describe("the onboarding guide", { skip }, () => {
  const profiles = [];
  after(async () => {
    for (const profile of profiles) await removeProfile(profile);
  });

  it("opens on a new installation at its first stage, ends after every screen and does not open again", async () => {
    const profile = await newProfile();
    profiles.push(profile);
    let app = await openApp(profile, { guide: true });
    try {
      const { session } = app;
      await waitForElement(session, '[data-testid="onboarding-dialog"]');
      assert.equal(await attribute(session, '[data-testid="onboarding-progress"]', "aria-label"), "Étape 1 sur 8");
      for (const step of DESKTOP_STEPS) {
        await waitForElement(session, `[data-testid="onboarding-step-${step}"]`);
        await click(session, await findElement(session, '[data-testid="onboarding-next"]'));
      }
      await waitFor(async () => !(await present(session, '[data-testid="onboarding-dialog"]')), { what: "the guide to close" });
      assert.equal((await onboardingState(session))?.status, "seen");
    } finally {
      await app.close();
    }
    app = await openApp(profile, { guide: true });
    try {
      // The card shows once the stored progress is read and the guide is
      // closed; the opening rule runs on that first render, so a guide that
      // were to open would have replaced the card two frames later.
      await waitForElement(app.session, '[data-testid="onboarding-reste"]');
      assert.deepEqual(await app.session.execute(AFTER_TWO_FRAMES), { guide: false, card: true });
    } finally {
      await app.close();
    }
  });

  it("skips on Escape and then shows the remaining-settings card on the home page", async () => {
    const profile = await newProfile();
    profiles.push(profile);
    const app = await openApp(profile, { guide: true });
    try {
      const { session } = app;
      const next = await waitForElement(session, '[data-testid="onboarding-next"]');
      await session.post(`/element/${next}/value`, { text: ESCAPE });
      await waitFor(async () => (await onboardingState(session))?.status === "skipped", { what: "the guide skipped" });
      await waitFor(async () => !(await present(session, '[data-testid="onboarding-dialog"]')), { what: "the guide to close" });
      assert.match((await textIn(session, '[data-testid="onboarding-reste"]')) ?? "", /Il vous reste 2 réglages/);
    } finally {
      await app.close();
    }
  });
});

describe("the settings panes", { skip }, () => {
  let profile;
  let app;
  before(async () => {
    profile = await newProfile();
    app = await openApp(profile, { env: { XDG_CONFIG_HOME: path.join(profile, "config") } });
  });
  after(async () => {
    await app?.close();
    await removeProfile(profile);
  });

  it("shows every pane with no placeholder", async () => {
    const { session } = app;
    await openSettings(session);
    const texts = {};
    for (const [group, panes] of Object.entries(PANES)) {
      for (const pane of panes) {
        await showPane(session, group, pane);
        texts[pane] = await textIn(session, `[data-testid="settings-pane-body-${pane}"]`);
        assert.doesNotMatch(texts[pane], /bientôt disponibles/, pane);
      }
    }
    assert.match(texts.updates, /Au démarrage/);
    assert.match(texts.dock, /Lancer au démarrage de la session/);
    assert.match(texts.profile, /Créer un compte/);
    // No system privacy page to open on this desktop, and no macOS control.
    assert.doesNotMatch(
      Object.values(texts).join(" "),
      /Ouvrir les réglages système|Afficher dans le Dock|S’adapter au Dock|Son système pendant la dictée/,
    );
  });

  it("creates and removes the autostart entry, and reverts with a toast when the folder is unwritable", async () => {
    const { session } = app;
    const folder = path.join(profile, "config", "autostart");
    const entry = path.join(folder, "com.velkaro.tolvek.desktop");
    const toggle = '[data-testid="settings-launch-at-startup"]';
    await showPane(session, "system", "dock");
    assert.equal(await attribute(session, toggle, "aria-checked"), "false");

    await click(session, await findElement(session, toggle));
    await waitFor(async () => (await stat(entry).catch(() => null)) !== null, { what: "the autostart entry" });
    await waitFor(async () => (await attribute(session, toggle, "aria-checked")) === "true", { what: "the switch on" });

    await click(session, await findElement(session, toggle));
    await waitFor(async () => (await stat(entry).catch(() => null)) === null, { what: "the entry removed" });
    await waitFor(async () => (await attribute(session, toggle, "aria-checked")) === "false", { what: "the switch off" });

    // A file where the folder should be: unwritable whoever runs the suite
    // (file modes do not stop root).
    await rm(folder, { recursive: true, force: true });
    await writeFile(folder, "");
    await click(session, await findElement(session, toggle));
    await waitFor(async () => /Lancement au démarrage non activé/.test(await toastText(session)), { what: "the failure toast" });
    await waitFor(async () => (await attribute(session, toggle, "aria-checked")) === "false", { what: "the switch back off" });
    assert.equal(await stat(entry).catch(() => null), null);
  });
});

describe("feedback", { skip }, () => {
  let profile;
  let app;
  before(async () => {
    assert.ok(await backendAnswers(), "the local backend answers");
    profile = await newProfile();
    app = await openApp(profile);
  });
  after(async () => {
    await devCall("DELETE", "/__dev/faults").catch(() => undefined);
    await app?.close();
    await removeProfile(profile);
  });

  async function writeReport(session, text) {
    // A toast of an earlier report sits over the button until it goes.
    await waitFor(async () => !(await present(session, '[data-testid="toast"]')), { what: "no toast", timeout: 15000 });
    await click(session, await waitForElement(session, '[data-testid="feedback-button"]'));
    await click(session, await waitForElement(session, '[data-testid="feedback-type-bug"]'));
    const field = await waitForElement(session, "#feedback-context");
    await session.post(`/element/${field}/value`, { text });
    await click(session, await findElement(session, '[data-testid="feedback-send"]'));
  }

  it("sends a 200-character message with an 80-character title", async () => {
    const text = `La dictée s’arrête. ${"x".repeat(180)}`.slice(0, 200);
    await writeReport(app.session, text);
    const report = await waitFor(
      async () => {
        const { reports } = await devCall("GET", "/__dev/reports");
        return reports.find((entry) => entry.context === text) ?? null;
      },
      { what: "the report at the backend" },
    );
    assert.equal(report.title, text.slice(0, 80));
    assert.deepEqual([report.report_type, report.interface, report.application], ["bug", "desktop", "tolvek"]);
    await waitFor(async () => !(await present(app.session, '[data-testid="feedback-dialog"]')), { what: "the dialog to close" });
  });

  it("keeps the message in the dialog when the backend fails", async () => {
    await devCall("POST", "/__dev/faults", { method: "POST", path: "/api/v1/webhook/reports", status: 500, count: 2 });
    const text = "Le micro ne répond plus après la veille.";
    await writeReport(app.session, text);
    await waitFor(async () => /Envoi impossible/.test(await toastText(app.session)), { what: "the failure toast" });
    assert.equal(await app.session.execute(`arguments[0](document.querySelector('#feedback-context')?.value ?? null)`), text);
  });
});
