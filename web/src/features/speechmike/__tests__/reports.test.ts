import { describe, expect, it } from "vitest";
import {
  buildLedReport,
  buildModeSwitchReport,
  classifyHidCollection,
  decodeSpeechMikeButtons,
  diffSpeechMikeButtons,
  formatHex16,
  reportHex,
  SPEECHMIKE_MODES,
  SPEECHMIKE_PRODUCTS,
  speechMikeModelName,
  speechMikeReasonText,
  type SpeechMikeButton,
} from "../reports";

const premium = SPEECHMIKE_PRODUCTS[3100];
const hex = (text: string) => text.split(" ").map((byte) => parseInt(byte, 16));

describe("decodeSpeechMikeButtons", () => {
  it.each<[string, string, SpeechMikeButton[] | undefined]>([
    ["record, without report id", "80 00 00 00 00 00 00 00 01", ["record"]],
    ["record, behind a report id", "00 80 00 00 00 00 00 00 00 01", ["record"]],
    ["nothing held", "80 00 00 00 00 00 00 00 00", []],
    ["low byte: f1 and command", "80 00 00 00 00 00 00 22 00", ["command", "f1"]],
    ["listed in the table's order", "80 00 00 00 00 00 00 10 a1", ["record", "eol", "instruction", "f4"]],
    ["every button", "80 00 00 00 00 00 00 3e ff", Object.keys(SPEECHMIKE_PRODUCTS[3100].buttons) as SpeechMikeButton[]],
    ["no marker at 0 or 1", "00 00 80 00 00 00 00 00 00 01", undefined],
    ["marker at 1 but index 9 missing", "00 80 00 00 00 00 00 00 00", undefined],
    ["too short", "80 00 00 00 00 00 00 01", undefined],
    ["empty", "", undefined],
  ])("%s", (_name, report, expected) => {
    const bytes = report === "" ? [] : hex(report);
    expect(decodeSpeechMikeButtons(premium, bytes)).toEqual(expected);
  });

  it("reads a data view and a byte array over the same bytes alike", () => {
    const buffer = new Uint8Array([0xff, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x20]).buffer;
    expect(decodeSpeechMikeButtons(premium, new DataView(buffer, 1))).toEqual(["eol"]);
    expect(decodeSpeechMikeButtons(premium, new Uint8Array(buffer, 1))).toEqual(["eol"]);
  });
});

describe("diffSpeechMikeButtons", () => {
  it("gives presses first, then releases", () => {
    const steps: SpeechMikeButton[][] = [[], ["record"], ["record", "eol"], []];
    const events = steps.slice(1).flatMap((current, i) => diffSpeechMikeButtons(steps[i], current));
    expect(events).toEqual([
      { button: "record", pressed: true },
      { button: "eol", pressed: true },
      { button: "record", pressed: false },
      { button: "eol", pressed: false },
    ]);
    expect(diffSpeechMikeButtons(["stop"], ["stop"])).toEqual([]);
  });
});

describe("output reports", () => {
  it("builds the LED and mode reports", () => {
    expect(reportHex(buildLedReport("record"))).toBe("02 00 00 00 00 00 0c 00 00");
    expect(reportHex(buildLedReport("off"))).toBe("02 00 00 00 00 00 00 00 00");
    expect(reportHex(buildModeSwitchReport())).toBe("0d 00 00 00 00 00 00 00 00");
    expect(reportHex(buildModeSwitchReport(SPEECHMIKE_MODES.browser))).toBe("0d 00 00 00 00 00 00 00 02");
  });
});

describe("collections and names", () => {
  it.each([
    [{ vendorId: 0x046d, productId: 3100, usagePage: 0xffa0, usage: 1 }, "not-philips", "Périphérique non-Philips"],
    [
      { vendorId: 0x0911, productId: 0x0abc, usagePage: 0xffa0, usage: 1 },
      "wrong-mode",
      "Philips en mode non géré (clavier ?) — passer en mode Event/HID",
    ],
    [{ vendorId: 0x0911, productId: 3101 }, "ok", "Compatible (collection HID vendeur)"],
    [{ vendorId: 0x0911, productId: 4000, usagePage: 0xffa0, usage: 1 }, "ok", "Compatible (collection HID vendeur)"],
    [
      { vendorId: 0x0911, productId: 3102, usagePage: 1, usage: 5 },
      "secondary-collection",
      "Collection HID secondaire (gamepad/pédale) — ignorée",
    ],
    [
      { vendorId: 0x0911, productId: 3102, usagePage: 0xffa0, usage: 0 },
      "secondary-collection",
      "Collection HID secondaire (gamepad/pédale) — ignorée",
    ],
  ] as const)("%o is %s", (collection, kind, reason) => {
    expect(classifyHidCollection(collection)).toBe(kind);
    expect(speechMikeReasonText(classifyHidCollection(collection))).toBe(reason);
  });

  it("names known and unknown products", () => {
    expect(speechMikeModelName(0x0c1d)).toBe("SpeechMike Premium Air");
    expect(speechMikeModelName(0x0abc)).toBe("Dictaphone Philips (0x0abc)");
    expect(formatHex16(0x911)).toBe("0x0911");
    expect(formatHex16(0xffa0)).toBe("0xffa0");
  });
});
