// A web record system in a real browser as the focused application: a page
// served from this process holds one text area that fills the window, with
// the caret at the end of its text, and tells every change of its value and
// of its selection back, so that a test reads the field as the physician
// sees it. Once the pointer moves over it, it also tells where its first
// character stands on the screen, for a click there.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import os from "node:os";
import path from "node:path";
import { CHROMIUM, CHROMIUM_WINDOW_FLAGS } from "../../lib/chromium.mjs";
import { selectionOf } from "./dictation-road.mjs";
import { sleep, waitFor } from "./process.mjs";

const FOCUS_GRACE_MS = 300;

// Chromium shows its pages' content on the accessibility bus only with this
// flag, and only when the bus said assistive technology was on as it started.
const BROWSERS = {
  chromium: {
    command: CHROMIUM,
    args: (profile, url) => [...CHROMIUM_WINDOW_FLAGS, "--force-renderer-accessibility", `--user-data-dir=${profile}`, url],
  },
  "firefox-esr": {
    command: "/usr/bin/firefox-esr",
    args: (profile, url) => {
      // No first-run page may take the focus from the record.
      const prefs = {
        "browser.aboutwelcome.enabled": false,
        "browser.shell.checkDefaultBrowser": false,
        "browser.startup.homepage_override.mstone": "ignore",
        "datareporting.policy.dataSubmissionPolicyBypassNotification": true,
        "toolkit.telemetry.reportingpolicy.firstRun": false,
        "browser.sessionstore.resume_from_crash": false,
      };
      writeFileSync(
        path.join(profile, "user.js"),
        Object.entries(prefs)
          .map(([name, value]) => `user_pref(${JSON.stringify(name)}, ${JSON.stringify(value)});\n`)
          .join(""),
      );
      return ["--no-remote", "--new-instance", "--profile", profile, url];
    },
  },
};

export const BROWSER_NAMES = Object.keys(BROWSERS);

/** Why the cases in `browser` cannot run here, or false. */
export const browserMissing = (browser) => (existsSync(BROWSERS[browser].command) ? false : `not installed: ${BROWSERS[browser].command}`);

const page = (text, above) => `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Dossier patient</title>
<style>html, body { margin: 0; height: 100%; } textarea { box-sizing: border-box; width: 100%; height: ${above ? "50%" : "100%"}; }
#above { height: 50%; overflow: auto; }</style></head>
<body>${above ? `<div id="above">${above}</div>` : ""}<textarea id="note" aria-label="Observation"></textarea><button>Enregistrer</button>
<script>
const note = document.getElementById("note");
note.value = ${JSON.stringify(text).replace(/</g, "\\u003c")};
const tell = (what, body = note.value) => fetch("/" + what, { method: "POST", body });
note.addEventListener("input", () => tell("value"));
// Numbered, since two posts may arrive out of order.
let told = "";
let count = 0;
setInterval(() => {
  const now = note.selectionStart + ":" + note.selectionEnd;
  if (now !== told) tell("selection", ++count + " " + (told = now));
}, 20);
// The pointer's event gives the page's place on the screen.
document.addEventListener("mousemove", (event) => {
  const box = note.getBoundingClientRect();
  const style = getComputedStyle(note);
  const px = (name) => parseFloat(style[name]) || 0;
  const x = event.screenX - event.clientX + box.left + px("borderLeftWidth") + px("paddingLeft") + 1;
  const y = event.screenY - event.clientY + box.top + px("borderTopWidth") + px("paddingTop") + px("fontSize") / 2;
  tell("start", Math.round(x) + " " + Math.round(y));
});
function ready() {
  note.focus();
  note.setSelectionRange(note.value.length, note.value.length);
  if (document.activeElement === note && document.hasFocus()) tell("ready");
  else setTimeout(ready, 100);
}
ready();
</script></body></html>`;

/**
 * The physician was in the application, then went to the record in
 * `browser` (one of BROWSER_NAMES); its field holds `text`, below the
 * markup `above` when given (the rest of a large record).
 */
export async function browserTarget(app, browser, { text = "", above = "" } = {}) {
  const kind = BROWSERS[browser];
  if (!kind) throw new Error(`unknown browser ${browser}`);
  await app.invoke("plugin:window|set_focus", { label: "main" });
  const mainFocused = async () => (await app.invoke("plugin:window|is_focused", { label: "main" })).value === true;
  await waitFor(mainFocused, { what: "main focused" });

  let value = text;
  let changedAt = 0;
  let ready = false;
  let selection = null;
  let selectionNumber = 0;
  let start = null;
  const server = createServer((request, response) => {
    if (request.method === "GET") {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      response.end(page(text, above));
      return;
    }
    let body = "";
    request.setEncoding("utf8");
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      if (request.url === "/selection") {
        const [number, range] = body.split(" ");
        if (Number(number) > selectionNumber) [selectionNumber, selection] = [Number(number), selectionOf(range)];
      } else if (request.url === "/start") {
        start = body.split(" ").map(Number);
      } else {
        if (request.url === "/ready") ready = true;
        value = body;
        changedAt = Date.now();
      }
      response.writeHead(204);
      response.end();
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(undefined)));
  const address = server.address();
  const url = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}/`;
  const profile = mkdtempSync(path.join(os.tmpdir(), `tolvek-${browser}-`));
  const child = spawn(kind.command, kind.args(profile, url), { stdio: "ignore", detached: true });
  const stop = () => {
    if (child.exitCode === null && child.pid) {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // Already gone.
      }
    }
    server.close();
    server.closeAllConnections();
    setTimeout(() => rmSync(profile, { recursive: true, force: true }), 2000).unref();
  };
  try {
    await waitFor(() => ready, { what: `${browser} showing the record with its field focused`, timeout: 60000 });
    await waitFor(async () => !(await mainFocused()), { what: "main unfocused" });
  } catch (error) {
    stop();
    throw error;
  }
  await sleep(FOCUS_GRACE_MS + 200);
  return {
    read: () => value,
    changedAt: () => changedAt,
    /** The text area's selection as [start, end] in characters (UTF-16 units), equal at a caret. */
    selection: () => selection,
    /** The screen point of the text area's first character, once the pointer moved over the page; else null. */
    startPoint: () => start,
    stop,
  };
}
