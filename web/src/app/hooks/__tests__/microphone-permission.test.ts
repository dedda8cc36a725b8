import { describe, expect, it, vi } from "vitest";
import { MIC_GRANTED_KEY, MicPermissionTracker, type MicPermissionEnvironment, type MicPermissionState } from "../microphone-permission";

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    removeItem: (key: string) => void values.delete(key),
    has: (key: string) => values.has(key),
  };
}

function stream() {
  const stop = vi.fn();
  return { stop, stream: { getTracks: () => [{ stop }] } as unknown as MediaStream };
}

function refusal(name: string) {
  return Object.assign(new Error(name), { name });
}

function tracker(env: Partial<MicPermissionEnvironment> & { storage?: MicPermissionEnvironment["storage"] }) {
  const states: MicPermissionState[] = [];
  const t = new MicPermissionTracker({ storage: null, ...env }, (state) => states.push(state));
  return { t, states };
}

describe("MicPermissionTracker", () => {
  it("reports unsupported without getUserMedia", async () => {
    const { t } = tracker({});
    await t.check("mount");
    expect(t.current).toBe("unsupported");
  });

  it("asks at once on first mount, stops the tracks and remembers the grant", async () => {
    const storage = memoryStorage();
    const { stream: media, stop } = stream();
    const getUserMedia = vi.fn(async () => media);
    const { t, states } = tracker({ getUserMedia, queryPermission: async () => "prompt", storage });
    await t.check("mount");
    expect(states).toEqual(["requesting", "granted"]);
    expect(stop).toHaveBeenCalled();
    expect(storage.has(MIC_GRANTED_KEY)).toBe(true);
  });

  it.each([
    ["NotAllowedError", "denied", false],
    ["SecurityError", "denied", false],
    ["NotFoundError", "prompt", true],
  ])("an explicit request failing with %s gives %s", async (name, expected, keyKept) => {
    const storage = memoryStorage({ [MIC_GRANTED_KEY]: "1" });
    const { t } = tracker({ getUserMedia: async () => Promise.reject(refusal(name)), storage });
    await t.request("explicit");
    expect(t.current).toBe(expected);
    expect(storage.has(MIC_GRANTED_KEY)).toBe(keyKept);
  });

  it("keeps denied on later resumes until a request succeeds", async () => {
    let answer = "denied";
    const { stream: media } = stream();
    const { t } = tracker({ getUserMedia: async () => media, queryPermission: async () => answer, storage: memoryStorage() });
    await t.check("mount");
    expect(t.current).toBe("denied");
    answer = "prompt";
    await t.check("resume");
    expect(t.current).toBe("denied");
    await t.request();
    expect(t.current).toBe("granted");
  });

  it.each([
    // [stored grant, permission answer, reason, state before, expected]
    [true, "prompt", "resume", "granted", "granted"],
    [true, "unknown", "resume", "prompt", "granted"],
    [false, "prompt", "resume", "unknown", "prompt"],
    [false, "prompt", "resume", "granted", "granted"],
    [false, "granted", "resume", "prompt", "granted"],
  ] as const)("stored %s, answer %s on %s from %s: %s", async (stored, answer, reason, before, expected) => {
    const storage = memoryStorage(stored ? { [MIC_GRANTED_KEY]: "1" } : {});
    const { stream: media } = stream();
    const { t } = tracker({ getUserMedia: async () => media, queryPermission: async () => answer, storage });
    (t as unknown as { state: MicPermissionState }).state = before;
    await t.check(reason);
    expect(t.current).toBe(expected);
  });

  it("turns a failing probe into prompt without forgetting the stored grant", async () => {
    const storage = memoryStorage({ [MIC_GRANTED_KEY]: "1" });
    const { t } = tracker({
      getUserMedia: async () => Promise.reject(refusal("NotAllowedError")),
      queryPermission: async () => Promise.reject(new Error("no permissions api")),
      storage,
    });
    await t.check("mount");
    expect(t.current).toBe("prompt");
    expect(storage.has(MIC_GRANTED_KEY)).toBe(true);
  });

  it("runs one request at a time", async () => {
    let release!: (value: MediaStream) => void;
    const getUserMedia = vi.fn(() => new Promise<MediaStream>((resolve) => (release = resolve)));
    const { t } = tracker({ getUserMedia, storage: memoryStorage() });
    const first = t.request();
    void t.request();
    await t.check("resume");
    release(stream().stream);
    await first;
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect(t.current).toBe("granted");
  });
});
