import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { NativeSpeechMikeAdapter } from "../native-adapter";
import type { SpeechMikeButtonEvent } from "../reports";

const CONNECTED = { connected: true, status: "connected", vendorId: 0x0911, productId: 3100, model: null, message: null };
const BROWSER_MODE = { ...CONNECTED, status: "connected-browser", productId: 4000, message: "mode Navigateur" };
const NONE = { connected: false, status: "none", vendorId: 0, productId: 0, model: null, message: null };
const report = (word: number) => ({ data: [0x80, 0, 0, 0, 0, 0, 0, word & 0xff, word >> 8] });

let fake: FakeBridge;

beforeEach(() => {
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
  fake = installFakeBridge({
    handlers: { speechmike_get_status: () => NONE, speechmike_set_led: () => null, speechmike_write_report: () => null },
  });
});

afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
});

async function started() {
  const adapter = new NativeSpeechMikeAdapter();
  const buttons: SpeechMikeButtonEvent[] = [];
  adapter.onButton((event) => buttons.push(event));
  await adapter.start();
  return { adapter, buttons };
}

const ledCalls = () => fake.calls.filter((c) => c.name === "speechmike_set_led").map((c) => (c.args as { report: number[] }).report);

describe("NativeSpeechMikeAdapter", () => {
  it("turns the host's reports into presses and releases of the connected product", async () => {
    const { adapter, buttons } = await started();
    fake.emit("speechmike-input", report(0x0100)); // no device yet: dropped
    fake.emit("speechmike-connection", CONNECTED);
    expect(adapter.getDetection()).toEqual({
      status: "connected",
      device: { vendorId: 0x0911, productId: 3100, model: "SpeechMike III / Premium (filaire)", transport: "hid-native" },
      message: null,
    });
    fake.emit("speechmike-input", report(0x0100));
    fake.emit("speechmike-input", { data: [0x0d, 0, 0x41] }); // not a button report
    fake.emit("speechmike-input", report(0x2100));
    fake.emit("speechmike-input", report(0));
    expect(buttons).toEqual([
      { button: "record", pressed: true },
      { button: "eol", pressed: true },
      { button: "record", pressed: false },
      { button: "eol", pressed: false },
    ]);
  });

  it("a device unplugged while a button is held gives that button's release", async () => {
    const { buttons } = await started();
    fake.emit("speechmike-connection", CONNECTED);
    fake.emit("speechmike-input", report(0x0100));
    fake.emit("speechmike-connection", NONE);
    expect(buttons).toEqual([
      { button: "record", pressed: true },
      { button: "record", pressed: false },
    ]);
    // Plugged in again with the button still down: a fresh press.
    fake.emit("speechmike-connection", CONNECTED);
    fake.emit("speechmike-input", report(0x0100));
    expect(buttons.at(-1)).toEqual({ button: "record", pressed: true });
  });

  it("drives the LED only while connected in event mode", async () => {
    const { adapter } = await started();
    await adapter.setLed("record");
    fake.emit("speechmike-connection", BROWSER_MODE);
    await adapter.setLed("record");
    expect(ledCalls()).toEqual([]);
    fake.emit("speechmike-connection", CONNECTED);
    await adapter.setLed("record");
    await adapter.setLed("off");
    expect(ledCalls()).toEqual([
      [2, 0, 0, 0, 0, 0, 12, 0, 0],
      [2, 0, 0, 0, 0, 0, 0, 0, 0],
    ]);
  });

  it("answers its neutral values when the host fails, and starts only once", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fake.handle("speechmike_get_status", () => {
      throw new Error("gone");
    });
    const adapter = new NativeSpeechMikeAdapter();
    expect((await adapter.start()).status).toBe("none");
    expect(warn).toHaveBeenCalledWith("[speechmike] statut initial indisponible", expect.anything());
    expect((await adapter.getDiagnostics()).reportsReceived).toBe(0);
    expect(await adapter.switchToHidMode()).toBe(true);
    expect(fake.calls.find((c) => c.name === "speechmike_write_report")?.args).toEqual({ report: [13, 0, 0, 0, 0, 0, 0, 0, 0] });
    await adapter.start();
    expect(fake.listenerCount("speechmike-input")).toBe(1);
    adapter.stop();
    expect(fake.listenerCount("speechmike-input")).toBe(0);
  });
});
