// The bridge as a page uses it: commands, argument errors, refusals, events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startDriver, newSession, invokeInPage } from './lib/webdriver.mjs';
import { waitFor } from './lib/process.mjs';

// The application's version, which the native build checks against its own.
const { version } = JSON.parse(readFileSync(new URL('../../web/package.json', import.meta.url), 'utf8'));

let driver;
let session;

before(async () => {
  driver = await startDriver();
  session = await newSession(driver);
  await waitFor(() => session.execute('arguments[0](!!window.__TOLVEK_BRIDGE__)'), { what: 'the bridge in the page' });
});

after(async () => {
  await session?.delete();
  await driver?.stop();
});

test('a page calls commands and gets answers and argument errors', async () => {
  const cases = [
    ['get_app_info', {}, { ok: true, value: `Velkaro Tolvek v${version}` }],
    ['get_platform', { extra: 1 }, { ok: true, value: 'linux' }],
    ['set_dock_visible', { visible: false }, { ok: true, value: null }],
    ['set_dock_visible', {}, { ok: false, error: 'invalid args `visible` for command `set_dock_visible`: command set_dock_visible missing required key visible' }],
    ['screen_work_area_insets', {}, { ok: true, value: { top: 0, right: 0, bottom: 0, left: 0 } }],
    ['Get_app_info', {}, { ok: false, error: 'Command Get_app_info not found' }],
  ];
  for (const [name, args, expected] of cases) {
    assert.deepEqual(await invokeInPage(session, name, args), expected, name);
  }
});

test('shell commands outside the permission table are refused', async () => {
  for (const name of ['plugin:process|exit', 'plugin:window|set_title', 'plugin:nothing|at_all']) {
    const answer = await invokeInPage(session, name, {});
    assert.equal(answer.ok, false, name);
  }
  const allowed = await invokeInPage(session, 'plugin:window|is_visible', { label: 'main' });
  assert.equal(allowed.ok, true, JSON.stringify(allowed));
});

test('an event emitted by a page reaches all three windows', async () => {
  const handles = await session.windowHandles();
  assert.ok(handles.length >= 3, `three windows under automation, got ${handles.length}`);
  const listen = `const done = arguments[arguments.length - 1];
    window.__e2eEvents = [];
    Promise.resolve(window.__TOLVEK_BRIDGE__.listen('e2e-ping', (e) => window.__e2eEvents.push(e)))
      .then(() => done(true));`;
  for (const handle of handles) {
    await session.switchTo(handle);
    await session.execute(listen);
  }
  await session.switchTo(handles[0]);
  const emitted = await invokeInPage(session, 'plugin:event|emit', { event: 'e2e-ping', payload: { n: 1 } });
  assert.equal(emitted.ok, true, JSON.stringify(emitted));
  for (const handle of handles) {
    await session.switchTo(handle);
    const got = await waitFor(() => session.execute('arguments[0](window.__e2eEvents.length)'), { what: 'event delivered' });
    assert.equal(got, 1);
  }
});

// An answer serialised in the page itself: WebDriver does not keep the key
// order of the objects it carries back, and key order is part of the answer.
function answerTextInPage(name, args) {
  return session.execute(
    `const [name, args, done] = arguments;
     window.__TOLVEK_BRIDGE__.invoke(name, args).then((v) => done(JSON.stringify(v)), (e) => done('error: ' + e));`,
    [name, args],
  );
}

// On a machine with no dictation microphone plugged in.
test('with no device the SpeechMike status is "none", keys in their order', async () => {
  assert.equal(
    await answerTextInPage('speechmike_get_status', {}),
    '{"connected":false,"status":"none","vendorId":0,"productId":0,"model":null,"message":null}',
  );
});

test('the SpeechMike diagnostics follow the scans and the report commands answer null', async () => {
  const diagnostics = await waitFor(async () => {
    const value = JSON.parse(await answerTextInPage('speechmike_get_diagnostics', {}));
    return value.status === 'none' ? value : null;
  }, { what: 'a first scan' });
  assert.deepEqual(Object.keys(diagnostics), [
    'status', 'devices', 'opened', 'listening', 'reportsReceived', 'lastReportHex', 'lastReportSource', 'lastSwitch',
  ]);
  assert.equal(diagnostics.opened, null);

  assert.deepEqual(await invokeInPage(session, 'speechmike_set_led', { report: [2, 1, 0, 0, 0, 0, 0, 0, 0] }), { ok: true, value: null });
  assert.deepEqual(await invokeInPage(session, 'speechmike_write_report', { report: [13, 0, 0, 0, 0, 0, 0, 0, 1] }), { ok: true, value: null });
  const refused = await invokeInPage(session, 'speechmike_set_led', { report: [2, 256] });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^invalid args `report` for command `speechmike_set_led`: /);
});
