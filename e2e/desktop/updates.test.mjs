// Updates in the real application: a copy of the program built with a test
// update key and the local backend's feed, in a folder of its own, so that
// installing replaces that copy and nothing else. The backend serves the
// update file and counts its downloads.
import { after, afterEach, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { copyFile, mkdir, mkdtemp, open, readFile, rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { ROOT, UPDATE_TEST_BINARY, UPDATE_TEST_KEY, run, sleep, waitFor } from "./lib/process.mjs";
import { BACKEND, backendAnswers, devCall } from "./lib/backend.mjs";
import { click, findElementByXPath, newProfile, openApp, removeProfile, waitForElement } from "./lib/app-page.mjs";
import { openSettings, present, showPane, textIn } from "./lib/settings-page.mjs";

const skip = !existsSync(UPDATE_TEST_BINARY)
  ? `not built: ${UPDATE_TEST_BINARY} (cmake --build build/native --target velkaro-tolvek-update-test)`
  : false;

const TARGET = "linux-x86_64";
const FILE = "velkaro-tolvek-update";
const PROMPT = '[data-testid="settings-update-prompt"]';
const STATUS = '[data-testid="settings-update-status"]';
const INSTALL_NOW = `//*[@data-testid="settings-update-prompt"]//button[contains(., "Installer maintenant")]`;

// One minor version above the one being built: web/package.json carries it.
async function nextVersion() {
  const { version } = JSON.parse(await readFile(path.join(ROOT, "web/package.json"), "utf8"));
  const [major, minor] = version.split(".").map(Number);
  return `${major}.${minor + 1}.0`;
}

const sha256 = async (file) =>
  createHash("sha256")
    .update(await readFile(file))
    .digest("hex");

// A small stand-in for the next version: this machine's executable header
// (the updater installs only a Linux x86-64 program) and some text.
async function updateFile(version) {
  const handle = await open(UPDATE_TEST_BINARY);
  const header = Buffer.alloc(64);
  await handle.read(header, 0, 64, 0);
  await handle.close();
  return Buffer.concat([header, Buffer.from(`velkaro-tolvek ${version}, fichier de test\n`.repeat(400))]);
}

// The minisign signature file of `bytes`, made with the test key, naming the
// file of `version` in its trusted comment as the release tool does.
async function signature(dir, bytes, version) {
  const file = path.join(dir, `velkaro-tolvek_${version}_${TARGET}`);
  await writeFile(file, bytes);
  const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:velkaro-tolvek_${version}_${TARGET}\thashed`;
  await run("minisign", ["-S", "-s", UPDATE_TEST_KEY, "-m", file, "-x", `${file}.minisig`, "-t", trusted]);
  return readFile(`${file}.minisig`);
}

// The feed announces `version` signed as `signed`; the file served is `served`.
async function publish(version, signed, served, sig) {
  assert.ok(signed.length > 0);
  await devCall("POST", "/__dev/update-files", { name: FILE, base64: served.toString("base64") });
  await devCall("POST", "/__dev/update-feed", {
    version,
    notes: "Version de test",
    pub_date: new Date().toISOString(),
    platforms: { [TARGET]: { url: `${BACKEND}/updates/${FILE}`, signature: sig.toString("base64") } },
  });
}

const downloads = async () => (await devCall("GET", `/__dev/update-files/${FILE}`)).downloads;

// The prompt the start-up check opens.
async function promptText(session) {
  await waitForElement(session, PROMPT, { timeout: 30000 });
  return textIn(session, PROMPT);
}

async function updatesPaneStatus(session, expected) {
  await waitFor(async () => !(await present(session, PROMPT)), { what: "the prompt to close" });
  await openSettings(session);
  await showPane(session, "general", "updates");
  return waitFor(
    async () => {
      const text = (await textIn(session, STATUS)) ?? "";
      return expected.test(text) ? text : null;
    },
    { what: `the updates pane to show ${expected}`, timeout: 30000 },
  );
}

describe("updates", { skip }, () => {
  let work;
  let backendUp = false;
  const apps = [];
  const profiles = [];
  before(async () => {
    backendUp = await backendAnswers();
    work = await mkdtemp(path.join(process.env.E2E_ROOT ?? "/tmp", "updates-"));
  });
  afterEach(async () => {
    while (apps.length) await apps.pop().close();
  });
  after(async () => {
    if (backendUp) await devCall("DELETE", "/__dev/update-feed");
    for (const profile of profiles) await removeProfile(profile);
    if (work) await rm(work, { recursive: true, force: true });
  });

  // A copy of the test program in a writable folder of its own.
  async function installedCopy(name) {
    const dir = path.join(work, name);
    await mkdir(dir);
    const exe = path.join(dir, "velkaro-tolvek");
    await copyFile(UPDATE_TEST_BINARY, exe);
    return exe;
  }

  async function start(exe) {
    const profile = await newProfile();
    profiles.push(profile);
    const app = await openApp(profile, { binary: exe });
    apps.push(app);
    return app;
  }

  it("shows the version, installs once however often « Installer » is pressed, and the file is the signed one", async (t) => {
    if (!backendUp) return t.skip("the local backend does not answer");
    const version = await nextVersion();
    const file = await updateFile(version);
    await publish(version, file, file, await signature(work, file, version));
    const exe = await installedCopy("good");
    const before = await sha256(exe);

    await devCall("DELETE", "/__dev/requests");
    const { session } = await start(exe);
    assert.equal((await promptText(session)).split(" disponible")[0], `Version ${version}`);
    // Pressed again and again in one turn of the page, before it has drawn
    // anything in answer.
    await session.execute(`const [done] = arguments;
      const button = document.evaluate(${JSON.stringify(INSTALL_NOW)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
      for (let i = 0; i < 5; i++) button.click();
      done(null)`);

    await updatesPaneStatus(session, /Mise à jour installée, redémarrage nécessaire\./);
    // Time for a second download to show, were one started.
    await sleep(1500);
    assert.equal(await downloads(), 1);
    // The start-up check, then the one the install makes before it downloads:
    // no press started an install of its own.
    const feedReads = (await devCall("GET", "/__dev/requests")).filter((r) => r.method === "GET" && r.path === "/latest.json");
    assert.equal(feedReads.length, 2);
    assert.deepEqual(await readFile(exe), file);
    // The replaced program stays beside the new one until the new one starts.
    assert.equal(await sha256(`${exe}.rollback`), before);
  });

  it("refuses a file that is not the signed one and leaves the program as it was", async (t) => {
    if (!backendUp) return t.skip("the local backend does not answer");
    const version = await nextVersion();
    const file = await updateFile(version);
    const tampered = Buffer.from(file);
    tampered[tampered.length - 2] ^= 0x20;
    await publish(version, file, tampered, await signature(work, file, version));
    const exe = await installedCopy("tampered");
    const before = await sha256(exe);

    const { session } = await start(exe);
    assert.equal((await promptText(session)).split(" disponible")[0], `Version ${version}`);
    await click(session, await findElementByXPath(session, INSTALL_NOW));

    const shown = await updatesPaneStatus(session, /Votre version actuelle reste utilisable\./);
    assert.match(shown, /Impossible d’installer la mise à jour/);
    assert.match(shown, /Mise à jour refusée : la signature ne correspond pas au fichier de mise à jour/);
    assert.equal(await downloads(), 1);
    assert.equal(await sha256(exe), before);
    assert.equal(existsSync(`${exe}.rollback`), false);
  });
});
