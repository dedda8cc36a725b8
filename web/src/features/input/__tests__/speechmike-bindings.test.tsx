import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dictationStatusStore } from "@/features/dictation";
import { settingsStore } from "@/features/settings";
import { speechMikeStore } from "@/features/speechmike";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { useSpeechMikeBindings } from "../use-speechmike-bindings";

const CONNECTED = { connected: true, status: "connected", vendorId: 0x0911, productId: 3100, model: null, message: null };
const NONE = { connected: false, status: "none", vendorId: 0, productId: 0, model: null, message: null };
const buttons = (word: number) => ({ data: [0x80, 0, 0, 0, 0, 0, 0, word & 0xff, word >> 8] });
const RECORD = 0x0100;
const EOL = 0x2000;
const F1 = 0x0002;

let fake: FakeBridge;

beforeEach(() => {
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
  fake = installFakeBridge({ handlers: { speechmike_get_status: () => NONE, speechmike_set_led: () => null } });
  settingsStore.getState().resetDeviceButtons();
});

afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
  dictationStatusStore.getState().reset();
});

describe("useSpeechMikeBindings", () => {
  it("maps the buttons to the actions, lets a held push-to-talk go when the device goes, and drives the LED", async () => {
    const ctx = { toggle: vi.fn(), switchMode: vi.fn(), pushToTalkDown: vi.fn(), pushToTalkUp: vi.fn() };
    const publishConfirm = vi.fn();
    renderHook(() => useSpeechMikeBindings(ctx, { publishConfirm }));
    await act(async () => undefined);
    act(() => fake.emit("speechmike-connection", CONNECTED));
    expect(speechMikeStore.getState()).toMatchObject({ status: "connected", connected: true, productId: 3100 });

    act(() => fake.emit("speechmike-input", buttons(RECORD)));
    expect(ctx.pushToTalkDown).toHaveBeenCalledTimes(1);
    act(() => fake.emit("speechmike-input", buttons(RECORD | EOL)));
    act(() => fake.emit("speechmike-input", buttons(F1)));
    expect(ctx.toggle).toHaveBeenCalledTimes(1);
    expect(ctx.pushToTalkUp).toHaveBeenCalledTimes(1);
    expect(publishConfirm).toHaveBeenCalledWith("confirm");

    // A stored action the device buttons do not offer reads as none.
    act(() => settingsStore.getState().setDeviceButton("play", "copyTranscript"));
    act(() => fake.emit("speechmike-input", buttons(0x0400)));

    act(() => fake.emit("speechmike-input", buttons(RECORD)));
    expect(ctx.pushToTalkDown).toHaveBeenCalledTimes(2);
    act(() => fake.emit("speechmike-connection", NONE));
    expect(ctx.pushToTalkUp).toHaveBeenCalledTimes(2);
    expect(speechMikeStore.getState().connected).toBe(false);

    act(() => fake.emit("speechmike-connection", CONNECTED));
    const leds = () => fake.calls.filter((c) => c.name === "speechmike_set_led").map((c) => (c.args as { report: number[] }).report[6]);
    const before = leds().length;
    await act(async () => dictationStatusStore.getState().setStatus("recording"));
    await act(async () => dictationStatusStore.getState().setStatus("processing"));
    expect(leds().slice(before)).toEqual([12, 0]);
  });
});
