// Capture in the web view against a small fake of the media and audio
// interfaces: whatever overtakes a start in flight, no microphone or shared
// screen is left open.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AudioCapture } from "../audio-capture";
import { BrowserAudioCapture } from "../browser-capture";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((yes) => {
    resolve = yes;
  });
  return { promise, resolve };
}

interface FakeTrack {
  kind: string;
  label: string;
  muted: boolean;
  enabled: boolean;
  readyState: "live" | "ended";
  stop(): void;
  getSettings(): MediaTrackSettings;
  onmute?: unknown;
  onunmute?: unknown;
  onended?: unknown;
}

function fakeStream(label: string, kinds: string[] = ["audio"]) {
  const tracks = kinds.map((kind): FakeTrack => ({
    kind,
    label,
    muted: false,
    enabled: true,
    readyState: "live",
    stop() {
      this.readyState = "ended";
    },
    getSettings: () => ({}),
  }));
  const stream = {
    getTracks: () => tracks,
    getAudioTracks: () => tracks.filter((track) => track.kind === "audio"),
    getVideoTracks: () => tracks.filter((track) => track.kind === "video"),
  };
  return { stream: stream as unknown as MediaStream, live: () => tracks.some((track) => track.readyState === "live") };
}

const node = () => ({ connect: (next?: unknown) => next ?? node(), disconnect: () => undefined });

class FakeAudioContext {
  static opened: FakeAudioContext[] = [];
  state: AudioContextState = "running";
  sampleRate = 48000;
  destination = node();
  audioWorklet = { addModule: async () => undefined };
  onstatechange: (() => void) | null = null;
  constructor() {
    FakeAudioContext.opened.push(this);
  }
  resume = async () => undefined;
  close = async () => {
    this.state = "closed";
  };
  createMediaStreamSource = () => node();
  createOscillator = () => ({ ...node(), frequency: { value: 0 }, start: () => undefined, stop: () => undefined });
  createGain = () => ({ ...node(), gain: { value: 1 } });
}

/** The recorder worklet: asked to flush, it posts the part of a block it holds, then says so; a stalled one answers nothing. */
class FakeWorkletNode {
  static made: FakeWorkletNode[] = [];
  static stalled = false;
  held: Float32Array | null = null;
  port = {
    onmessage: null as ((event: { data: unknown }) => void) | null,
    postMessage: (message: unknown) => {
      if (message !== "flush" || FakeWorkletNode.stalled) return;
      queueMicrotask(() => {
        if (this.held) this.port.onmessage?.({ data: this.held });
        this.held = null;
        this.port.onmessage?.({ data: "flushed" });
      });
    },
  };
  connect = () => undefined;
  disconnect = () => undefined;
  constructor() {
    FakeWorkletNode.made.push(this);
  }
}

let pendingMicrophones: Array<ReturnType<typeof deferred<MediaStream>>>;
let pendingScreens: Array<ReturnType<typeof deferred<MediaStream>>>;

beforeEach(() => {
  pendingMicrophones = [];
  pendingScreens = [];
  FakeAudioContext.opened = [];
  FakeWorkletNode.made = [];
  FakeWorkletNode.stalled = false;
  vi.stubGlobal("AudioContext", FakeAudioContext);
  vi.stubGlobal("AudioWorkletNode", FakeWorkletNode);
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: {
      getUserMedia: () => {
        const answer = deferred<MediaStream>();
        pendingMicrophones.push(answer);
        return answer.promise;
      },
      getDisplayMedia: () => {
        const answer = deferred<MediaStream>();
        pendingScreens.push(answer);
        return answer.promise;
      },
    },
  });
  for (const method of ["info", "warn"] as const) vi.spyOn(console, method).mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (navigator as { mediaDevices?: unknown }).mediaDevices;
});

const microphoneAsked = (count: number) => vi.waitFor(() => expect(pendingMicrophones).toHaveLength(count));
const contextsOpen = () => FakeAudioContext.opened.filter((context) => context.state !== "closed").length;

describe("browser capture overtaken while it starts", () => {
  it("a stop while the microphone permission is pending releases the microphone once it arrives", async () => {
    const capture = new AudioCapture();
    const started = capture.start();
    await microphoneAsked(1);
    const stopped = capture.stop();
    const microphone = fakeStream("Micro interne");
    pendingMicrophones[0]!.resolve(microphone.stream);
    await Promise.all([started, stopped]);

    expect(microphone.live()).toBe(false);
    expect(contextsOpen()).toBe(0);
    expect(capture.isCapturing()).toBe(false);
  });

  it("a stop while the shared screen is being chosen releases the screen and the microphone", async () => {
    const capture = new AudioCapture();
    const started = capture.start(null, true);
    await microphoneAsked(1);
    const microphone = fakeStream("Micro interne");
    pendingMicrophones[0]!.resolve(microphone.stream);
    await vi.waitFor(() => expect(pendingScreens).toHaveLength(1));
    await capture.stop();
    const screen = fakeStream("Écran", ["video", "audio"]);
    pendingScreens[0]!.resolve(screen.stream);
    await started;

    expect(screen.live()).toBe(false);
    expect(microphone.live()).toBe(false);
    expect(contextsOpen()).toBe(0);
  });

  it("a new start of the same capture while the first waits for the microphone: only the second stays open", async () => {
    const capture = new BrowserAudioCapture();
    const first = capture.start("micro-usb");
    await microphoneAsked(1);
    const second = capture.start();
    await microphoneAsked(2);
    const older = fakeStream("Micro USB");
    const newer = fakeStream("Micro interne");
    pendingMicrophones[1]!.resolve(newer.stream);
    await second;
    pendingMicrophones[0]!.resolve(older.stream);
    await first;

    expect(older.live()).toBe(false);
    expect(newer.live()).toBe(true);
    expect(contextsOpen()).toBe(1);
    expect(capture.isCapturing()).toBe(true);

    await capture.stop();
    expect(newer.live()).toBe(false);
    expect(contextsOpen()).toBe(0);
  });
});

describe("browser capture stopped", () => {
  it.each([
    { worklet: "holding part of a block", stalled: false, samples: 1600 },
    { worklet: "that does not answer", stalled: true, samples: 0 },
  ])("keeps what a worklet $worklet had caught before it closes the microphone", async ({ stalled, samples }) => {
    const capture = new BrowserAudioCapture();
    const chunks: ArrayBuffer[] = [];
    capture.onAudioData((wav) => chunks.push(wav));
    const started = capture.start();
    await microphoneAsked(1);
    const microphone = fakeStream("Micro interne");
    pendingMicrophones[0]!.resolve(microphone.stream);
    await started;
    // 100 ms at 48 kHz: less than a block, so never posted by itself.
    FakeWorkletNode.made[0]!.held = new Float32Array(4800).fill(0.25);
    FakeWorkletNode.stalled = stalled;

    await capture.stop();
    const pcmSamples = chunks.reduce((sum, wav) => sum + (wav.byteLength - 44) / 2, 0);
    expect(Math.abs(pcmSamples - samples)).toBeLessThanOrEqual(64);
    expect(microphone.live()).toBe(false);
    expect(contextsOpen()).toBe(0);
  });
});
