// Text injection as the dictation controller does it: the main window's page
// invokes `inject_text` while another application has the keyboard focus,
// and the page learns that it lost the focus.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, mkdtempSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { ROOT, APP_BINARY, run, waitFor } from "./lib/process.mjs";
import { startDriver, newSession, invokeInPage } from "./lib/webdriver.mjs";

const TOOLS = process.env.TOLVEK_INJECTOR_TOOLS ?? path.join(ROOT, "build/native/tests/injector");
const TEXT_TARGET = path.join(TOOLS, "text-target");
const skip = !existsSync(APP_BINARY)
  ? `not built: ${APP_BINARY}`
  : !existsSync(TEXT_TARGET)
    ? `not built: ${TEXT_TARGET}`
    : !process.env.DISPLAY
      ? "no display"
      : false;

const DICTATED = "Patient âgé de 52 ans, fièvre à 39 °C, SpO₂ 97 %.";

let driver;
let session;
let target;

before(async () => {
  if (skip) return;
  driver = await startDriver();
  session = await newSession(driver);
  await waitFor(() => session.execute("arguments[0](!!window.__TOLVEK_BRIDGE__)"), { what: "the bridge in the page" });
});

after(async () => {
  if (target && target.exitCode === null && target.signalCode === null) target.kill("SIGTERM");
  await session?.delete();
  await driver?.stop();
});

// The focused application of the test; resolves once it holds the focus.
async function focusedTarget(field) {
  target = spawn(TEXT_TARGET, [field], { stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  target.stdout.setEncoding("utf8");
  target.stdout.on("data", (chunk) => {
    out += chunk;
  });
  await waitFor(() => /^ready$/m.test(out), { what: "text-target focused", timeout: 15000 });
}

const isMainFocused = async () => (await invokeInPage(session, "plugin:window|is_focused", { label: "main" })).value;

test("the page injects a dictated text into the focused application, once", { skip }, async () => {
  // The main window first holds the focus, as when the user starts a dictation from it.
  const focus = await invokeInPage(session, "plugin:window|set_focus", { label: "main" });
  assert.equal(focus.ok, true, JSON.stringify(focus));
  await waitFor(isMainFocused, { what: "main focused" });
  await session.execute(
    `const done = arguments[arguments.length - 1];
     window.__e2eFocus = [];
     Promise.resolve(window.__TOLVEK_BRIDGE__.listen('tolvek://focus-changed', (e) => window.__e2eFocus.push(e.payload)))
       .then(() => done(true));`,
  );

  const field = path.join(mkdtempSync(path.join(os.tmpdir(), "tolvek-page-inject-")), "field");
  await focusedTarget(field);
  const text = () => (existsSync(field) ? readFileSync(field, "utf8") : "");

  // What the focus tracker of the page is told when the user goes elsewhere.
  const seen = await waitFor(
    async () => {
      const payloads = await session.execute("arguments[0](window.__e2eFocus)");
      return payloads.includes(false) ? payloads : null;
    },
    { what: "the page told of its loss of focus" },
  );
  assert.equal(seen.at(-1), false);
  assert.equal(await isMainFocused(), false);

  assert.deepEqual(await invokeInPage(session, "inject_text", { text: DICTATED }), {
    ok: true,
    value: { delivery: "pasted", clipboardRestored: true },
  });
  await waitFor(() => text() === DICTATED, { what: "the text in the field" });

  // An empty text has nothing to paste and types nothing; a call without a text is refused.
  assert.deepEqual(await invokeInPage(session, "inject_text", { text: "" }), {
    ok: true,
    value: { delivery: "pasted", clipboardRestored: true },
  });
  const refused = await invokeInPage(session, "inject_text", {});
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^invalid args `text` for command `inject_text`/);
  // A key typed afterwards lands right after the text: nothing arrived twice.
  await run("xdotool", ["type", "#"]);
  await waitFor(() => text() === `${DICTATED}#`, { what: "the marker after the text" });
});
