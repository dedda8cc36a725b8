// The home workspace and the consultation widget in the real application,
// signed in: a dictation started from the big orb of "/" lands once in its
// document and heads the home history; the widget, always visible, sits at
// the bottom right of the work area on every desktop, never takes the focus
// from the program in use, and hands its observation to exactly one new
// document of the main window.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { APP_BINARY, run, sleep, waitFor } from './lib/process.mjs';
import { backendAnswers, devCall } from './lib/backend.mjs';
import { asUser, classicSlotFree, countOf, dictate, focusedTarget, inPage, signedInApp, spokenWav } from './lib/dictation-road.mjs';
import { click, pathname, waitForElement } from './lib/app-page.mjs';
import { absolutePosition, activeWindow, appWindows, desktopOf, property, screenSize, windowInfo } from './lib/x11.mjs';

const skip = !existsSync(APP_BINARY) ? `not built: ${APP_BINARY}` : false;

const ALL_DESKTOPS = 0xffffffff;
const HOME_ORB = '[data-testid="home-orb-holder"] [data-testid="dictation-orb-button"]';
const RAIL_ORB = '[data-testid="document-tool-rail"] [data-testid="dictation-orb-button"]';
const BODY = '[data-testid="document-page"]';

describe('the home workspace and the consultation widget', { skip }, () => {
  let road;

  before(async () => {
    assert.ok(await backendAnswers(), 'the local backend must run (e2e/run starts it)');
    road = await signedInApp();
  });

  after(async () => road?.close());

  const slotFree = () => classicSlotFree(road.token);
  const documents = async () => (await asUser(road.token, 'GET', '/api/v1/documents')).documents ?? [];

  async function goHome() {
    const { session } = road.app;
    await click(session, await waitForElement(session, '[data-testid="sidebar-nav-home"]'));
    await waitForElement(session, '[data-testid="tolvek-home-workspace"]');
  }

  it('"/" shows the workspace; a dictation from its orb lands once in its document and heads the history', async () => {
    const { session } = road.app;
    await goHome();
    assert.equal(await pathname(session), '/');
    await waitFor(slotFree, { what: 'the dictation slot free', timeout: 15000 });

    const transcript = 'Douleur abdominale depuis la veille, sans fièvre.';
    let presses = 0;
    const toggle = async () => {
      presses += 1;
      if (presses === 1) {
        await click(session, await waitForElement(session, HOME_ORB));
        return;
      }
      await click(session, await waitForElement(session, RAIL_ORB));
    };
    await dictate(road.app, { transcript, wav: spokenWav(road.profile, 'Douleur abdominale depuis la veille, sans fièvre.'), toggle });
    const documentId = /^\/documents\/([^/]+)$/.exec(await pathname(session))?.[1];
    assert.ok(documentId && documentId !== 'new', 'the dictation opened its document');

    const text = () => inPage(session, `return document.querySelector('${BODY}')?.textContent ?? "";`);
    await waitFor(async () => (await text()).includes(transcript), { what: 'the transcript in the document', timeout: 30000 });
    await sleep(1500);
    assert.equal(countOf(await text(), transcript), 1, await text());
    await waitFor(slotFree, { what: 'the dictation slot free again', timeout: 15000 });

    await goHome();
    const first = await waitFor(
      async () => {
        const rows = await inPage(session, `return [...document.querySelectorAll('[data-testid="home-history-section"] [data-testid="history-item"]')].map((row) => row.textContent);`);
        return rows.length > 0 && rows[0].includes('Douleur abdominale') ? rows[0] : null;
      },
      { what: 'the record at the top of the home history', timeout: 20000 },
    );
    assert.ok(first);
  });

  it('the always-visible widget sits at the bottom right of the work area on every desktop and hands one observation to one new document', async () => {
    const { app } = road;
    const { session } = app;
    const windows = await waitFor(async () => {
      const found = await appWindows(app.pid);
      return found['ambient-widget'] ? found : null;
    }, { what: 'the widget window' });
    const widget = windows['ambient-widget'];
    await waitFor(async () => (await windowInfo(widget)).mapped, { what: 'the widget shown', timeout: 15000 });

    const insets = (await app.invoke('screen_work_area_insets')).value;
    const screen = await screenSize();
    const expected = { x: screen.width - insets.right - 24 - 300, y: screen.height - insets.bottom - 24 - 248 };
    await waitFor(async () => {
      const at = await absolutePosition(widget);
      return Math.abs(at.x - expected.x) <= 1 && Math.abs(at.y - expected.y) <= 1;
    }, { what: `the widget at ${JSON.stringify(expected)}`, timeout: 10000 });
    assert.equal(await desktopOf(widget), ALL_DESKTOPS);
    assert.match(await property(widget, '_NET_WM_STATE'), /_NET_WM_STATE_STICKY/);

    const target = await focusedTarget(app);
    try {
      const focused = await activeWindow();
      assert.notEqual(focused, widget);
      const mainHandle = await session.get('/window');
      let widgetHandle = null;
      for (const handle of await session.windowHandles()) {
        await session.switchTo(handle);
        if ((await session.url()).includes('view=ambient-widget')) widgetHandle = handle;
      }
      assert.ok(widgetHandle, 'the widget page under automation');
      await session.switchTo(widgetHandle);
      const press = (testId) =>
        waitFor(() => inPage(session, `const b = document.querySelector('[data-testid="${testId}"]'); if (!b) return false; b.click(); return true;`),
          { what: `${testId} pressed`, timeout: 15000 });

      const before = new Set((await documents()).map((d) => d.id));
      const spoken = 'Le patient tousse depuis trois jours.';
      await devCall('POST', '/__dev/recognition/transcripts', { text: spoken });
      const known = new Set((await devCall('GET', '/__dev/recordings')).map((r) => r.session_id));
      await press('ambient-widget-start');
      await waitFor(async () => (await devCall('GET', '/__dev/recordings')).some((r) => !known.has(r.session_id)),
        { what: 'the consultation recording', timeout: 20000 });
      await run('paplay', ['--device=micfeed', spokenWav(road.profile, spoken)]);
      await press('ambient-widget-finish');
      await waitFor(() => inPage(session, `return document.querySelector('[data-testid="ambient-widget-success"]')?.textContent ?? null;`),
        { what: 'the success view', timeout: 40000 });
      const successAt = Date.now();
      assert.equal(await activeWindow(), focused, 'the program in use keeps the focus');

      const created = await waitFor(async () => {
        const fresh = (await documents()).filter((d) => !before.has(d.id));
        return fresh.length > 0 ? fresh : null;
      }, { what: 'the new document', timeout: 20000 });
      const holding = await waitFor(async () => {
        const document = await asUser(road.token, 'GET', `/api/v1/documents/${created[0].id}`);
        return document.text_content.includes('trois jours') ? document : null;
      }, { what: 'the observation in the new document', timeout: 20000 });
      assert.ok(holding);

      await waitFor(() => inPage(session, `return !!document.querySelector('[data-testid="ambient-widget-start"]');`),
        { what: 'the widget back to idle', timeout: 12000 });
      assert.ok(Date.now() - successAt >= 7000, 'the success view stays about 8 s');
      assert.equal((await documents()).filter((d) => !before.has(d.id)).length, 1, 'exactly one new document');
      await session.switchTo(mainHandle);
    } finally {
      target.stop();
    }
  });
});
