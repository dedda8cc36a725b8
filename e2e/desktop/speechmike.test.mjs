// The SpeechMike's push-to-talk button in the real application, with a
// scripted device preloaded in place of the HID library (no device can be
// plugged into the test machine): the device connects, the button's press
// and release reports start and stop a dictation into the focused program,
// and a device unplugged while the button is held stops it too.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { APP_BINARY, run, sleep, waitFor } from "./lib/process.mjs";
import { backendAnswers, devCall } from "./lib/backend.mjs";
import { TEXT_TARGET, TOOLS, assertDeliveredOnce, focusedTarget, historyCount, signedInApp, spokenWav } from "./lib/dictation-road.mjs";

// Built with the SpeechMike's tests, beside the injector's programs.
const FAKE_HID = path.join(TOOLS, "..", "speechmike", "libfake-hidapi.so");
const skip = [APP_BINARY, TEXT_TARGET, FAKE_HID].find((file) => !existsSync(file));
const SPOKEN = "Tension artérielle douze huit, pouls régulier.";
// Button reports without their report id: the marker, then the button word
// in bytes 7 and 8 (record is 0x0100).
const RECORD_DOWN = "80 00 00 00 00 00 00 00 01";
const ALL_UP = "80 00 00 00 00 00 00 00 00";
// The LED reports as the device receives them, behind report id 0.
const LED_RECORD = "00 02 00 00 00 00 00 0c 00 00";
const LED_OFF = "00 02 00 00 00 00 00 00 00 00";

describe("the SpeechMike push-to-talk button", { skip: skip ? `not built: ${skip}` : false }, () => {
  let road;
  let wav;
  let target;
  let device;

  before(async () => {
    assert.ok(await backendAnswers(), "the local backend must run (e2e/run starts it)");
    device = mkdtempSync(path.join(process.env.E2E_ROOT ?? "/tmp", "speechmike-"));
    writeFileSync(path.join(device, "reports"), "");
    road = await signedInApp({ env: { LD_PRELOAD: FAKE_HID, TOLVEK_FAKE_HID_DIR: device } });
    wav = spokenWav(road.profile, SPOKEN);
  });

  after(async () => {
    target?.stop();
    await road?.close();
    if (device) rmSync(device, { recursive: true, force: true });
  });

  const plug = () => writeFileSync(path.join(device, "present"), "");
  const unplug = () => rmSync(path.join(device, "present"), { force: true });
  const written = () => readFileSync(path.join(device, "written"), "utf8").split("\n");
  const report = (hex) => appendFileSync(path.join(device, "reports"), `${hex}\n`);
  const status = async () => (await road.app.invoke("speechmike_get_status")).value;

  async function connected() {
    plug();
    await waitFor(async () => (await status())?.status === "connected", { what: "the SpeechMike connected", timeout: 15000 });
    // The page has heard of it too: its LED follows the dictation from now on.
    await sleep(500);
  }

  async function dictateWithButton(transcript, letGo, { led = false } = {}) {
    target?.stop();
    target = await focusedTarget(road.app);
    await devCall("POST", "/__dev/recognition/transcripts", { text: transcript });
    const known = new Set((await devCall("GET", "/__dev/recordings")).map((r) => r.session_id));
    const history = await historyCount(road.token);
    report(RECORD_DOWN);
    await waitFor(async () => (await devCall("GET", "/__dev/recordings")).some((r) => !known.has(r.session_id)), {
      what: "a recording to start",
      timeout: 20000,
    });
    if (led) await waitFor(() => written().includes(LED_RECORD), { what: "the LED lit while recording" });
    await run("paplay", ["--device=micfeed", wav]);
    const before = written().length;
    letGo();
    await assertDeliveredOnce(road, target.read, transcript, history);
    if (led)
      assert.ok(
        written()
          .slice(before - 1)
          .includes(LED_OFF),
        "the LED off once the dictation stopped",
      );
  }

  it("a press report starts the dictation and the release report stops it", async () => {
    await connected();
    await dictateWithButton("Tension artérielle 12/8, pouls régulier.", () => report(ALL_UP), { led: true });
  });

  it("a device unplugged while the button is held stops the dictation", async () => {
    await dictateWithButton("Pouls régulier.", unplug);
    await waitFor(async () => (await status())?.status === "none", { what: "the SpeechMike gone" });
  });
});
