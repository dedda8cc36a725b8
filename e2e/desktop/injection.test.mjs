// Text injection at the caret of another application: the injection command
// (through a small executable that links the injector), a GTK window with a
// text area as the focused application, and other clipboard clients.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync, mkdtempSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { ROOT, run, waitFor } from "./lib/process.mjs";

const TOOLS = process.env.TOLVEK_INJECTOR_TOOLS ?? path.join(ROOT, "build/native/tests/injector");
const tool = (name) => path.join(TOOLS, name);
const missing = ["inject_probe", "clipboard-peer", "text-target"].filter((name) => !existsSync(tool(name)));
const skip = missing.length ? `not built: ${missing.join(", ")}` : !process.env.DISPLAY ? "no display" : false;

const DICTATED = "Patient âgé de 52 ans, fièvre à 39 °C, SpO₂ 97 %.";
const IMAGE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48, 0x44, 0x52, 0xff]);

let dir;
const children = [];

before(() => {
  dir = mkdtempSync(path.join(os.tmpdir(), "tolvek-inject-"));
});

after(async () => {
  for (const child of children) stop(child);
  if (!skip) await run("setxkbmap", ["-layout", "us"]).catch(() => {});
});

function stop(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
}

// Starts a program and answers it once its first output line matches.
async function started(cmd, args, ready) {
  const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "inherit"], env: { ...process.env, NO_COLOR: "1" } });
  children.push(child);
  let out = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    out += chunk;
  });
  await waitFor(() => ready.test(out), { what: `${path.basename(cmd)} ${ready}`, timeout: 15000 });
  return Object.assign(child, { output: () => out });
}

function file(name, content) {
  const at = path.join(dir, name);
  writeFileSync(at, content);
  return at;
}

// The focused application, reading the clipboard `pasteDelayMs` after
// Ctrl+V; answers a reader of its text area.
async function focusedTarget(pasteDelayMs = 0) {
  const field = path.join(dir, `field-${children.length}`);
  const target = await started(tool("text-target"), [field, String(pasteDelayMs)], /^ready$/m);
  return { target, text: () => (existsSync(field) ? readFileSync(field, "utf8") : "") };
}

// What another client reads from the clipboard for `target`.
async function clipboard(target) {
  return new Promise((resolve) => {
    const child = spawn(tool("clipboard-peer"), ["get", target], { stdio: ["ignore", "pipe", "inherit"] });
    const chunks = [];
    child.stdout.on("data", (chunk) => chunks.push(chunk));
    child.on("exit", (code) => resolve({ code, bytes: Buffer.concat(chunks) }));
  });
}

// Runs the command; the probe stays alive (it serves the restored clipboard,
// as the application does) until `done` is called.
async function invoke(args) {
  const probe = await started(tool("inject_probe"), args, /^\{"ok".*\}$/m);
  const answer = JSON.parse(probe.output().trim().split("\n").at(-1));
  return { answer, log: probe.output(), done: () => probe.stdin.end() };
}

test("a dictated text arrives once and the clipboard comes back, text and image", { skip }, async () => {
  const owner = await started(
    tool("clipboard-peer"),
    ["own", `UTF8_STRING=${file("before.txt", "ordonnance du matin")}`, `image/png=${file("before.png", IMAGE)}`],
    /^owned$/m,
  );
  const { target, text } = await focusedTarget();
  const { answer, done } = await invoke(["inject", DICTATED]);
  try {
    assert.deepEqual(answer, { ok: true, value: { delivery: "pasted", clipboardRestored: true } });
    await waitFor(() => text() === DICTATED, { what: "the text in the field" });
    // A key typed afterwards comes after the text: nothing arrives twice.
    await run("xdotool", ["type", "#"]);
    await waitFor(() => text() === `${DICTATED}#`, { what: "the marker after the text" });
    await waitFor(() => /lost/.test(owner.output()), { what: "the owner seeing our paste" });
    assert.equal((await clipboard("UTF8_STRING")).bytes.toString("utf8"), "ordonnance du matin");
    assert.deepEqual((await clipboard("image/png")).bytes, IMAGE);
  } finally {
    done();
    stop(target);
  }
});

test("the typing fallback types the text right on an AZERTY layout", { skip }, async () => {
  await run("setxkbmap", ["-layout", "fr"]);
  try {
    // An owner that never answers: the clipboard cannot be saved, so the
    // paste stops before any key and the text is typed instead.
    await started(tool("clipboard-peer"), ["hang"], /^owned$/m);
    const { target, text } = await focusedTarget();
    const { answer, log, done } = await invoke(["inject", DICTATED]);
    try {
      assert.deepEqual(answer, { ok: true, value: { delivery: "typed", clipboardRestored: true } });
      assert.match(log, /WARN velkaro_tolvek_lib::commands: inject_text : collage KO \(CLIPBOARD_SNAPSHOT_FAILED: .*\) → repli type_text/);
      assert.ok(!log.includes("fièvre"), "the dictated text reached the log");
      await waitFor(() => text() === DICTATED, { what: "the typed text" });
    } finally {
      done();
      stop(target);
    }
  } finally {
    await run("setxkbmap", ["-layout", "us"]);
  }
});

test("a client that takes the clipboard while the paste waits keeps its content", { skip }, async () => {
  await started(tool("clipboard-peer"), ["own", `UTF8_STRING=${file("old.txt", "avant")}`], /^owned$/m);
  // Takes the clipboard 150 ms after our text went there: after the keys,
  // before the application, which reads it 300 ms after Ctrl+V.
  await started(
    tool("clipboard-peer"),
    ["own-later", "150", `UTF8_STRING=${file("newer.txt", "copié pendant le collage")}`],
    /^watching$/m,
  );
  const { target, text } = await focusedTarget(300);
  const { answer, done } = await invoke(["paste", "250", DICTATED]);
  try {
    assert.deepEqual(answer, { ok: true, value: null });
    // Ctrl+V pastes what the clipboard holds when the application reads it.
    await waitFor(() => text() === "copié pendant le collage", { what: "the pasted text" });
    assert.equal((await clipboard("UTF8_STRING")).bytes.toString("utf8"), "copié pendant le collage");
  } finally {
    done();
    stop(target);
  }
});
