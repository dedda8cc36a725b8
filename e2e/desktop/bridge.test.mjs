// The bridge as a page uses it: commands, argument errors, refusals, events.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { startDriver, newSession, invokeInPage, windowsWithPages } from "./lib/webdriver.mjs";
import { waitFor } from "./lib/process.mjs";

// The application's version, which the native build checks against its own.
const { version } = JSON.parse(readFileSync(new URL("../../web/package.json", import.meta.url), "utf8"));

let driver;
let session;

before(async () => {
  driver = await startDriver();
  session = await newSession(driver);
  await waitFor(() => session.execute("arguments[0](!!window.__TOLVEK_BRIDGE__)"), { what: "the bridge in the page" });
});

after(async () => {
  await session?.delete();
  await driver?.stop();
});

test("a page calls commands and gets answers and argument errors", async () => {
  const cases = [
    ["get_app_info", {}, { ok: true, value: `Velkaro Tolvek v${version}` }],
    ["get_platform", { extra: 1 }, { ok: true, value: "linux" }],
    ["set_dock_visible", { visible: false }, { ok: true, value: null }],
    [
      "set_dock_visible",
      {},
      { ok: false, error: "invalid args `visible` for command `set_dock_visible`: command set_dock_visible missing required key visible" },
    ],
    ["screen_work_area_insets", {}, { ok: true, value: { top: 0, right: 0, bottom: 0, left: 0 } }],
    ["Get_app_info", {}, { ok: false, error: "Command Get_app_info not found" }],
  ];
  for (const [name, args, expected] of cases) {
    assert.deepEqual(await invokeInPage(session, name, args), expected, String(name));
  }
});

test("shell commands outside the permission table are refused", async () => {
  for (const name of ["plugin:process|exit", "plugin:window|set_title", "plugin:nothing|at_all"]) {
    const answer = await invokeInPage(session, name, {});
    assert.equal(answer.ok, false, name);
  }
  const allowed = await invokeInPage(session, "plugin:window|is_visible", { label: "main" });
  assert.equal(allowed.ok, true, JSON.stringify(allowed));
});

test("an event emitted by a page reaches all three windows", async () => {
  const handles = (await windowsWithPages(session)).map((page) => page.handle);
  const listen = `const done = arguments[arguments.length - 1];
    window.__e2eEvents = [];
    Promise.resolve(window.__TOLVEK_BRIDGE__.listen('e2e-ping', (e) => window.__e2eEvents.push(e)))
      .then(() => done(true));`;
  for (const handle of handles) {
    await session.switchTo(handle);
    await session.execute(listen);
  }
  await session.switchTo(handles[0]);
  const emitted = await invokeInPage(session, "plugin:event|emit", { event: "e2e-ping", payload: { n: 1 } });
  assert.equal(emitted.ok, true, JSON.stringify(emitted));
  for (const handle of handles) {
    await session.switchTo(handle);
    const got = await waitFor(() => session.execute("arguments[0](window.__e2eEvents.length)"), { what: "event delivered" });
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
    await answerTextInPage("speechmike_get_status", {}),
    '{"connected":false,"status":"none","vendorId":0,"productId":0,"model":null,"message":null}',
  );
});

test("the SpeechMike diagnostics follow the scans and the report commands answer null", async () => {
  const diagnostics = await waitFor(
    async () => {
      const value = JSON.parse(await answerTextInPage("speechmike_get_diagnostics", {}));
      return value.status === "none" ? value : null;
    },
    { what: "a first scan" },
  );
  assert.deepEqual(Object.keys(diagnostics), [
    "status",
    "devices",
    "opened",
    "listening",
    "reportsReceived",
    "lastReportHex",
    "lastReportSource",
    "lastSwitch",
  ]);
  assert.equal(diagnostics.opened, null);

  assert.deepEqual(await invokeInPage(session, "speechmike_set_led", { report: [2, 0, 0, 0, 0, 0, 12, 0, 0] }), { ok: true, value: null });
  assert.deepEqual(await invokeInPage(session, "speechmike_write_report", { report: [13, 0, 0, 0, 0, 0, 0, 0, 1] }), {
    ok: true,
    value: null,
  });
  for (const report of [
    [2, 256],
    [2, 1, 0, 0, 0, 0, 0, 0, 0],
  ]) {
    const refused = await invokeInPage(session, "speechmike_set_led", { report });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^invalid args `report` for command `speechmike_set_led`: /);
  }
});

test("a page cannot emit an event that only the host sends", async () => {
  const tokens = { access_token: "a", refresh_token: "r" };
  for (const event of ["hub-auth-tokens", "speechmike-input", "native-audio-chunk", "tray-toggle-recording"]) {
    for (const [name, args] of [
      ["plugin:event|emit", { event, payload: tokens }],
      ["plugin:event|emit_to", { target: "main", event, payload: tokens }],
    ]) {
      const answer = await invokeInPage(session, name, args);
      assert.equal(answer.ok, false, `${name} ${event}`);
      assert.match(answer.error, /réservé à l'application/);
    }
  }
});

// What a frame posts straight to the view's message handler, as the host
// answers it (JSON text), or the rejection.
async function postedFrom(where, text) {
  return session.execute(
    `const [where, text, done] = arguments;
     let target = window;
     let frame = null;
     if (where === 'frame') {
       frame = document.createElement('iframe');
       document.body.appendChild(frame);
       target = frame.contentWindow;
     }
     const handler = target.webkit && target.webkit.messageHandlers && target.webkit.messageHandlers.tolvek;
     if (!handler) { frame?.remove(); done('no handler'); return; }
     handler.postMessage(text).then((reply) => reply, (error) => 'rejected: ' + error)
       .then((reply) => { frame?.remove(); done(reply); });`,
    [where, text],
  );
}

test("only the top-level frame's bridge script reaches the host", async () => {
  assert.equal(await session.execute("arguments[0](window.__TOLVEK_BRIDGE_KEY__ === undefined)"), true, "the key is not left to the page");
  const call = JSON.stringify({ name: "get_platform", args: {} });
  for (const where of ["frame", "top"]) {
    const reply = await postedFrom(where, call);
    assert.notEqual(reply, "no handler", where);
    assert.deepEqual(JSON.parse(reply), { ok: false, error: "Appel refusé : ce cadre n'est pas la page de l'application" }, where);
  }
  const frameBridge = await session.execute(`const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    const present = frame.contentWindow.__TOLVEK_BRIDGE__ !== undefined;
    frame.remove();
    arguments[0](present);`);
  assert.equal(frameBridge, false, "no bridge script inside a frame");
  assert.deepEqual(await invokeInPage(session, "get_platform", {}), { ok: true, value: "linux" });
});

test("a message nested too deep is answered an error and the host goes on", async () => {
  const depth = 1000000;
  const text = `{"name":"get_platform","args":{"a":${"[".repeat(depth)}${"]".repeat(depth)}}}`;
  const reply = await postedFrom("top", text);
  assert.deepEqual(JSON.parse(reply), { ok: false, error: "message du pont trop imbriqué" });
  assert.deepEqual(await invokeInPage(session, "get_platform", {}), { ok: true, value: "linux" });
});

test("pages are served with a policy that allows no base address and no form submission", async () => {
  const policy = await session.execute(`const done = arguments[arguments.length - 1];
    fetch(location.href).then((response) => done(response.headers.get('content-security-policy')), (error) => done('error: ' + error));`);
  assert.ok(policy && !policy.startsWith("error"), String(policy));
  const directives = policy.split(";").map((directive) => directive.trim());
  assert.ok(directives.includes("base-uri 'none'"), policy);
  assert.ok(directives.includes("form-action 'none'"), policy);
});
