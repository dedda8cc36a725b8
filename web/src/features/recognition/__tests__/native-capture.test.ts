// The capture front over the host's commands and events, with the fake bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "@/shared/shell";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { arrayBufferToBase64, encodeWavPcm16 } from "../audio-codec";
import { AudioCapture } from "../audio-capture";
import { MIC_UNAVAILABLE_TEXT } from "../capture-types";
import { NATIVE_SILENT_TEXT, NATIVE_STALL_TEXT, NativeAudioCapture } from "../native-capture";

let bridge: FakeBridge;
const devices = [
  { kind: "audioinput", deviceId: "usb-1", label: "Micro USB" },
  { kind: "audioinput", deviceId: "nolabel", label: "" },
  { kind: "videoinput", deviceId: "cam", label: "Caméra" },
];

beforeEach(() => {
  bridge = installFakeBridge({
    handlers: {
      start_native_capture: () => null,
      stop_native_capture: () => null,
      pause_native_capture: () => null,
      resume_native_capture: () => null,
    },
  });
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: { enumerateDevices: async () => devices },
  });
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
});
afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (navigator as { mediaDevices?: unknown }).mediaDevices;
});

const wavText = (samples: number[]) => arrayBufferToBase64(encodeWavPcm16(samples, 16000));
const startArgs = () => bridge.calls.filter((call) => call.name === "start_native_capture").map((call) => call.args);

describe("NativeAudioCapture", () => {
  it("sends the label of a listed device as deviceName, and null otherwise", async () => {
    const cases: Array<[string | undefined, string | null]> = [
      ["usb-1", "Micro USB"],
      ["absent", null],
      ["nolabel", null],
      ["cam", null],
      [undefined, null],
    ];
    for (const [deviceId, deviceName] of cases) {
      const capture = new NativeAudioCapture();
      await capture.start(deviceId, deviceId === "usb-1");
      await capture.stop();
      expect(startArgs().at(-1), String(deviceId)).toEqual({ deviceName, captureSystemAudio: deviceId === "usb-1" });
    }
  });

  it("listens before starting, decodes chunks and levels, and ignores a stopped capture's events", async () => {
    bridge.handle("start_native_capture", () => {
      // The host may emit before the command answers.
      bridge.emit("native-audio-chunk", { wavBase64: wavText([0.5]) });
      return null;
    });
    const chunks: ArrayBuffer[] = [];
    const levels: unknown[] = [];
    const errors: Error[] = [];
    const capture = new NativeAudioCapture();
    capture.onAudioData((wav) => chunks.push(wav));
    capture.onAudioLevel((level, detail) => levels.push([level, detail]));
    capture.onError((error) => errors.push(error));
    await capture.start();
    expect(chunks).toHaveLength(1);
    expect(new DataView(chunks[0]!).getInt16(44, true)).toBe(16383);

    bridge.emit("native-audio-level", { level: 0.4, mic_level: 0.3 });
    bridge.emit("native-audio-warning", { message: "Le son de l’ordinateur n’arrive pas." });
    capture.pause();
    bridge.emit("native-audio-chunk", { wavBase64: wavText([0.1]) });
    bridge.emit("native-audio-level", { level: 0.9 });
    capture.resume();
    expect(chunks).toHaveLength(1);
    expect(levels).toEqual([[0.4, { mic: 0.3, system: 0 }]]);
    expect(errors.map((error) => [error.name, error.message])).toEqual([
      ["SystemAudioUnavailable", "Le son de l’ordinateur n’arrive pas."],
    ]);

    await capture.stop();
    await capture.start();
    await capture.stop();
    bridge.emit("native-audio-chunk", { wavBase64: wavText([0.1]) });
    bridge.emit("native-audio-error", { message: "vieux" });
    expect(chunks).toHaveLength(2); // the second start's own early chunk only
    expect(errors).toHaveLength(1);
    expect(bridge.listenerCount("native-audio-chunk")).toBe(0);
  });

  it("keeps the chunks the host flushes while it stops, and none after", async () => {
    bridge.handle("stop_native_capture", () => {
      // The host drains the microphone and sends the last words before it answers.
      bridge.emit("native-audio-chunk", { wavBase64: wavText([0.25]) });
      return null;
    });
    const chunks: ArrayBuffer[] = [];
    const capture = new NativeAudioCapture();
    capture.onAudioData((wav) => chunks.push(wav));
    await capture.start();
    await capture.stop();
    bridge.emit("native-audio-chunk", { wavBase64: wavText([0.1]) });
    expect(chunks).toHaveLength(1);
    expect(new DataView(chunks[0]!).getInt16(44, true)).toBe(8191);
    expect(bridge.listenerCount("native-audio-chunk")).toBe(0);
  });

  it("sends the stop of a running capture before what the caller asks next, and keeps the words it flushes", async () => {
    let open = false;
    bridge.handle("start_native_capture", () => {
      open = true;
      return null;
    });
    bridge.handle("stop_native_capture", () => {
      bridge.emit("native-audio-chunk", { wavBase64: wavText([0.25]) });
      open = false;
      return null;
    });
    bridge.handle("plugin:window|show", () => null);
    const chunks: ArrayBuffer[] = [];
    const capture = new AudioCapture();
    capture.onAudioData((wav) => chunks.push(wav));
    await capture.start();
    // The stop path's next calls (the stop sound, the overlay) come right after, in the same task.
    const stopped = capture.stop();
    void invoke("plugin:window|show", { label: "overlay" });
    await stopped;

    const order = bridge.calls.map((call) => call.name).filter((name) => name !== "start_native_capture");
    expect(order).toEqual(["stop_native_capture", "plugin:window|show"]);
    expect(open).toBe(false);
    expect(chunks).toHaveLength(1);
  });

  it("reports silence after 2.5 s, and a stall once until audio comes back", async () => {
    vi.useFakeTimers();
    const errors: string[] = [];
    const capture = new NativeAudioCapture();
    capture.onError((error) => errors.push(error.message));
    await capture.start();
    await vi.advanceTimersByTimeAsync(2_500);
    expect(errors).toEqual([NATIVE_SILENT_TEXT]);

    bridge.emit("native-audio-chunk", { wavBase64: wavText([0]) });
    await vi.advanceTimersByTimeAsync(12_000);
    expect(errors).toEqual([NATIVE_SILENT_TEXT, NATIVE_STALL_TEXT]);
    bridge.emit("native-audio-chunk", { wavBase64: wavText([0]) });
    await vi.advanceTimersByTimeAsync(6_000);
    expect(errors).toEqual([NATIVE_SILENT_TEXT, NATIVE_STALL_TEXT, NATIVE_STALL_TEXT]);
    await capture.stop();
  });

  it("passes lost-block reports on as warnings", async () => {
    const warnings: string[] = [];
    const capture = new NativeAudioCapture();
    capture.onWarning((error) => warnings.push(error.message));
    await capture.start();
    bridge.emit("native-audio-dropped", { dropped: 8, message: "L’ordinateur est surchargé : 8 bloc(s)" });
    expect(warnings).toEqual(["L’ordinateur est surchargé : 8 bloc(s)"]);
    await capture.stop();
  });
});

describe("NativeAudioCapture with owners", () => {
  it("names its owner in every command and takes only its own owner's events", async () => {
    const received = (capture: AudioCapture) => {
      const seen: string[] = [];
      capture.onAudioData(() => seen.push("chunk"));
      capture.onAudioLevel((level) => seen.push(`level ${level}`));
      capture.onError((error) => seen.push(`error ${error.message}`));
      capture.onWarning((error) => seen.push(`warning ${error.message}`));
      return seen;
    };
    const ambient = new AudioCapture({ owner: "ambient" });
    const dictation = new AudioCapture();
    const ambientSeen = received(ambient);
    const dictationSeen = received(dictation);
    await ambient.start(null, true);
    await dictation.start();

    const events: Array<[string, Record<string, unknown>]> = [
      ["native-audio-chunk", { wavBase64: wavText([0.1]) }],
      ["native-audio-level", { level: 0.5 }],
      ["native-audio-error", { message: "coupé" }],
      ["native-audio-warning", { message: "son absent" }],
      ["native-audio-dropped", { dropped: 1, message: "perdu" }],
    ];
    for (const [event, payload] of events) {
      bridge.emit(event, { ...payload, owner: "ambient" });
      bridge.emit(event, { ...payload, owner: "default" });
      bridge.emit(event, { ...payload, owner: "other" });
    }
    const everything = ["chunk", "level 0.5", "error coupé", "error son absent", "warning perdu"];
    expect(ambientSeen).toEqual(everything);
    expect(dictationSeen).toEqual(everything);

    // A host that knows no owners sends none, and has only one capture to report on.
    bridge.emit("native-audio-chunk", { wavBase64: wavText([0.1]) });
    expect(ambientSeen.at(-1)).toBe("chunk");
    expect(dictationSeen.at(-1)).toBe("chunk");

    ambient.pause();
    ambient.resume();
    await ambient.stop();
    await dictation.stop();
    const byName = (owner: unknown) =>
      bridge.calls.filter((call) => (call.args as { owner?: unknown } | undefined)?.owner === owner).map((call) => call.name);
    expect(byName("ambient")).toEqual(["start_native_capture", "pause_native_capture", "resume_native_capture", "stop_native_capture"]);
    // The capture without an owner calls the host as it always has.
    expect(byName(undefined)).toEqual(["start_native_capture", "stop_native_capture"]);
    expect(startArgs()[0]).toEqual({ deviceName: null, captureSystemAudio: true, owner: "ambient" });
  });
});

describe("AudioCapture", () => {
  it("falls back to the browser when native capture is refused; the caller sees only the browser's outcome", async () => {
    bridge.handle("start_native_capture", () => {
      throw new Error("Aucun microphone détecté. Branchez un micro ou autorisez Tolvek dans les réglages Confidentialité du système.");
    });
    const capture = new AudioCapture();
    // jsdom has no getUserMedia: the browser backend fails with its own text.
    await expect(capture.start("usb-1", false)).rejects.toThrow(MIC_UNAVAILABLE_TEXT);
    expect(bridge.calls.map((call) => call.name)).toEqual(["start_native_capture", "stop_native_capture"]);
    expect(capture.isCapturing()).toBe(false);
  });

  it("uses native capture on the desktop and wires callbacks set before the start", async () => {
    const chunks: ArrayBuffer[] = [];
    const capture = new AudioCapture();
    capture.onAudioData((wav) => chunks.push(wav));
    await capture.start();
    expect(capture.isCapturing()).toBe(true);
    bridge.emit("native-audio-chunk", { wavBase64: wavText([0]) });
    capture.pause();
    expect(capture.isCapturing()).toBe(false);
    await capture.stop();
    expect(chunks).toHaveLength(1);
    expect(bridge.calls.map((call) => call.name)).toEqual(["start_native_capture", "pause_native_capture", "stop_native_capture"]);
  });
});

describe("AudioCapture, a stop or a new start while a native start is in flight", () => {
  function deferred<T = void>() {
    let resolve!: (value: T) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<T>((yes, no) => {
      resolve = yes;
      reject = no;
    });
    return { promise, resolve, reject };
  }

  /** The host's microphone: open from a start command's answer until a stop command. */
  function fakeHost({ answerAtOnce = false } = {}) {
    const host = { open: false, pendingStarts: [] as Array<{ resolve(): void; reject(error: unknown): void }> };
    bridge.handle("start_native_capture", async () => {
      const answer = deferred();
      host.pendingStarts.push({ resolve: () => answer.resolve(), reject: answer.reject });
      if (answerAtOnce) answer.resolve();
      await answer.promise;
      host.open = true;
      return null;
    });
    bridge.handle("stop_native_capture", () => {
      host.open = false;
      return null;
    });
    return host;
  }

  const commands = () => bridge.calls.map((call) => call.name).filter((name) => name.endsWith("_native_capture"));
  const startCommandSent = (count: number) => vi.waitFor(() => expect(startArgs()).toHaveLength(count));

  it("a stop while the start command runs is sent once the start has answered; the microphone ends closed", async () => {
    const host = fakeHost();
    const capture = new AudioCapture();
    const started = capture.start();
    await startCommandSent(1);
    const stopped = capture.stop();
    host.pendingStarts[0]!.resolve();
    await Promise.all([started, stopped]);

    expect(host.open).toBe(false);
    expect(commands()).toEqual(["start_native_capture", "stop_native_capture"]);
    expect(capture.isCapturing()).toBe(false);
  });

  it("a stop while the device is being looked up: the microphone is never opened", async () => {
    const host = fakeHost({ answerAtOnce: true });
    const listing = deferred<typeof devices>();
    Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: { enumerateDevices: () => listing.promise } });
    const capture = new AudioCapture();
    const started = capture.start("usb-1");
    await vi.waitFor(() => expect(bridge.listenerCount("native-audio-chunk")).toBe(1));
    const stopped = capture.stop();
    listing.resolve(devices);
    await Promise.all([started, stopped]);

    expect(host.open).toBe(false);
    expect(startArgs()).toHaveLength(0);
    expect(capture.isCapturing()).toBe(false);
  });

  it("a native start that fails after a stop does not fall back to the browser", async () => {
    const host = fakeHost();
    const capture = new AudioCapture();
    const started = capture.start();
    await startCommandSent(1);
    const stopped = capture.stop();
    host.pendingStarts[0]!.reject(new Error("Délai dépassé à l’ouverture du microphone."));
    await expect(started).resolves.toBeUndefined();
    await stopped;

    expect(host.open).toBe(false);
    expect(capture.isCapturing()).toBe(false);
  });

  it("a new start while the first start command runs: one capture, the new one, and a stop closes it", async () => {
    const host = fakeHost();
    const chunks: ArrayBuffer[] = [];
    const capture = new AudioCapture();
    capture.onAudioData((wav) => chunks.push(wav));
    const first = capture.start();
    await startCommandSent(1);
    const second = capture.start();
    host.pendingStarts[0]!.resolve();
    await startCommandSent(2);
    host.pendingStarts[1]!.resolve();
    await Promise.all([first, second]);

    expect(commands()).toEqual(["start_native_capture", "stop_native_capture", "start_native_capture"]);
    expect(host.open).toBe(true);
    expect(capture.isCapturing()).toBe(true);
    bridge.emit("native-audio-chunk", { wavBase64: wavText([0]) });
    expect(chunks).toHaveLength(1); // delivered once, by the one live backend

    await capture.stop();
    expect(host.open).toBe(false);
  });
});
