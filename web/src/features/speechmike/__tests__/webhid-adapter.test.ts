import { describe, expect, it, vi } from "vitest";
import type { SpeechMikeButtonEvent } from "../reports";
import { WebHidSpeechMikeAdapter, type HidDeviceLike, type HidLike } from "../webhid-adapter";

class FakeDevice extends EventTarget implements HidDeviceLike {
  opened = false;
  sent: { reportId: number; data: number[] }[] = [];
  constructor(
    public vendorId: number,
    public productId: number,
    public collections: { usagePage?: number; usage?: number }[] = [{ usagePage: 0xffa0, usage: 1 }],
    public productName = "SpeechMike",
  ) {
    super();
  }
  async open() {
    this.opened = true;
  }
  async close() {
    this.opened = false;
  }
  async sendReport(reportId: number, data: Uint8Array) {
    this.sent.push({ reportId, data: Array.from(data) });
  }
  input(bytes: number[]) {
    const event = new Event("inputreport") as Event & { data: DataView };
    event.data = new DataView(new Uint8Array(bytes).buffer);
    this.dispatchEvent(event);
  }
}

class FakeHid extends EventTarget implements HidLike {
  constructor(
    public permitted: FakeDevice[] = [],
    public chosen: FakeDevice[] = [],
  ) {
    super();
  }
  async getDevices() {
    return this.permitted;
  }
  requestDevice = vi.fn(async () => this.chosen);
  disconnect(device: FakeDevice) {
    const event = new Event("disconnect") as Event & { device: HidDeviceLike };
    event.device = device;
    this.dispatchEvent(event);
  }
}

const button = (word: number) => [0x80, 0, 0, 0, 0, 0, 0, word & 0xff, word >> 8];

describe("WebHidSpeechMikeAdapter", () => {
  it("attaches a permitted SpeechMike, decodes its buttons, and lets a held button go when it is unplugged", async () => {
    vi.spyOn(console, "debug").mockImplementation(() => undefined);
    const mike = new FakeDevice(0x0911, 3101);
    const hid = new FakeHid([new FakeDevice(0x046d, 0xc52b), mike]);
    const adapter = new WebHidSpeechMikeAdapter(() => hid);
    const events: SpeechMikeButtonEvent[] = [];
    adapter.onButton((event) => events.push(event));

    const detection = await adapter.start();
    expect(detection).toEqual({
      status: "connected",
      device: { vendorId: 0x0911, productId: 3101, model: "SpeechMike Premium Air", transport: "webhid" },
      message: null,
    });
    mike.input(button(0x0100));
    await adapter.setLed("record");
    expect(mike.sent).toEqual([{ reportId: 0, data: [2, 0, 0, 0, 0, 0, 12, 0, 0] }]);

    hid.disconnect(mike);
    expect(events).toEqual([
      { button: "record", pressed: true },
      { button: "record", pressed: false },
    ]);
    expect(adapter.getDetection().status).toBe("none");
    expect(await adapter.switchToHidMode()).toBe(false);
  });

  it("asks the user only when interactive, and lists every collection in the diagnostics", async () => {
    const bare = new FakeDevice(0x0911, 3100, []);
    const hid = new FakeHid([], [bare]);
    const adapter = new WebHidSpeechMikeAdapter(() => hid);
    expect((await adapter.start()).status).toBe("none");
    expect(hid.requestDevice).not.toHaveBeenCalled();
    expect((await adapter.start({ interactive: true })).status).toBe("connected");

    hid.permitted = [bare, new FakeDevice(0x0911, 3102, [{ usagePage: 1, usage: 5 }], "")];
    const diagnostics = await adapter.getDiagnostics();
    expect(diagnostics.devices.map((d) => [d.usagePage, d.usage, d.product, d.supported])).toEqual([
      [0, 0, "SpeechMike", true],
      [1, 5, null, false],
    ]);
    expect(diagnostics.opened?.path).toBe("(webhid)");
  });
});
