import { describe, expect, it } from "vitest";
import { truncatePreview } from "@/shared/lib";
import {
  CAPTURE_TTL_MS,
  CARET_POLL_MS,
  CARET_READ_TIMEOUT_MS,
  CARET_ROOM_GRACE_MS,
  CaretRelay,
  UNSUPPORTED_FIELD,
  appNameOfTarget,
  type CaretRelayDeps,
  type CaretWindow,
} from "../caret-relay";
import type { CaretContext } from "../presence";

type Read = CaretWindow | Error | string | "hang";

function setup(reads: Read[] = [], overrides: Partial<CaretRelayDeps> = {}) {
  const state = { phone: true, canRead: true, appFocused: false, now: 1_000 };
  const published: Array<Omit<CaretContext, "kind">> = [];
  const timers = new Set<{ run: () => void; ms: number }>();
  const repeats = new Set<{ run: () => void; ms: number }>();
  let readCount = 0;
  const relay = new CaretRelay({
    canRead: () => state.canRead,
    provenPhonePresent: () => state.phone,
    readCaretWindow: () => {
      const next = reads.length > 1 ? reads.shift()! : (reads[0] ?? { windowText: "" });
      readCount++;
      if (next === "hang") return new Promise(() => undefined);
      if (typeof next === "string" || next instanceof Error) return Promise.reject(next);
      return Promise.resolve(next);
    },
    isAppFocused: () => state.appFocused,
    publish: (context) => published.push(context),
    now: () => state.now,
    setTimer: (run, ms) => {
      const timer = { run, ms };
      timers.add(timer);
      return timer;
    },
    clearTimer: (timer) => timers.delete(timer as never),
    setRepeat: (run, ms) => {
      const timer = { run, ms };
      repeats.add(timer);
      return timer;
    },
    clearRepeat: (timer) => repeats.delete(timer as never),
    ...overrides,
  });
  const fire = (ms: number) => {
    for (const timer of [...timers]) {
      if (timer.ms === ms) {
        timers.delete(timer);
        timer.run();
      }
    }
  };
  return { relay, state, published, timers, repeats, fire, reads: () => readCount };
}

const field = (windowText: string, extra: Partial<CaretWindow> = {}): CaretWindow => ({
  windowText,
  caretOffset: 3,
  fieldLen: windowText.length,
  mode: "atspi-text",
  target: "",
  ...extra,
});
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("caret previews", () => {
  it.each([
    ["  Patient   vu\nce matin  ", 90, "Patient vu ce matin"],
    ["abcdef", 3, "abc…"],
    ["abc", 3, "abc"],
  ])("truncatePreview(%j, %i)", (text, max, expected) => {
    expect(truncatePreview(text, max)).toBe(expected);
  });

  it.each([
    ["gedit (PID 4242)", "gedit"],
    ["window:Éditeur de texte ( pid 12 )", "Éditeur de texte"],
    ["atspi:", undefined],
    ["", undefined],
  ])("appNameOfTarget(%j)", (target, expected) => {
    expect(appNameOfTarget(target)).toBe(expected);
  });
});

describe("CaretRelay", () => {
  it("sends only a short preview of the field, once per change", async () => {
    const long = `Compte rendu : ${"patiente stable, ".repeat(40)}`;
    const { relay, published } = setup([field(long), field(long), field("Autre texte", { target: "gedit (pid 7)" })]);
    expect(await relay.poll()).toBe("pushed");
    expect(await relay.poll()).toBe("unchanged");
    expect(await relay.poll()).toBe("pushed");
    expect(published).toHaveLength(2);
    expect(published[0]).toEqual({ detected: true, preview: truncatePreview(long, 220), fieldLen: long.length });
    expect(published[0]).not.toHaveProperty("text");
    expect(published[0]!.preview.length).toBe(221);
    expect(published[1]).toEqual({ detected: true, preview: "Autre texte", fieldLen: 11, app: "gedit" });
  });

  it("reads nothing and sends nothing while no paired phone is present, or outside the desktop", async () => {
    for (const absent of [{ phone: false }, { canRead: false }]) {
      const { relay, state, published, repeats, reads } = setup([field("Texte du dossier")]);
      Object.assign(state, absent);
      relay.update(true);
      relay.start();
      relay.answerRequest();
      expect(await relay.poll()).toBe("skipped");
      expect(repeats.size).toBe(0);
      expect(reads()).toBe(0);
      // A web host may say it has no caret; it never sends any text.
      expect(published.filter((context) => context.detected || context.preview !== "")).toEqual([]);
    }
  });

  it("polls while the room is up with a phone, and stops at once when the phone leaves", async () => {
    const { relay, state, published, repeats, reads } = setup([field("Texte")]);
    relay.update(true);
    expect(repeats.size).toBe(1);
    expect([...repeats][0]!.ms).toBe(CARET_POLL_MS);
    await settle();
    expect(published).toHaveLength(1);

    state.phone = false;
    relay.update(true);
    expect(repeats.size).toBe(0);
    expect(relay.isPolling()).toBe(false);
    // Nothing of the previous field is kept to answer with later.
    state.phone = true;
    relay.answerRequest();
    expect(published.at(-1)).toEqual({ detected: false, preview: "" });
    const before = reads();
    state.phone = false;
    expect(await relay.poll()).toBe("skipped");
    expect(reads()).toBe(before);
  });

  it("drops a read in flight when the phone leaves meanwhile", async () => {
    let answer: (value: CaretWindow) => void = () => undefined;
    const { relay, state, published } = setup([], { readCaretWindow: () => new Promise((resolve) => (answer = resolve)) });
    const pending = relay.poll();
    state.phone = false;
    relay.update(true);
    answer(field("Texte lu trop tard"));
    expect(await pending).toBe("skipped");
    expect(published).toEqual([]);
  });

  it("keeps polling through a short room drop and stops after the grace, telling the phone", async () => {
    const { relay, published, repeats, timers, fire } = setup([field("Texte")]);
    relay.update(true);
    await settle();
    relay.update(false);
    expect(repeats.size).toBe(1);
    relay.update(true);
    expect([...timers].some((timer) => timer.ms === CARET_ROOM_GRACE_MS)).toBe(false);
    relay.update(false);
    fire(CARET_ROOM_GRACE_MS);
    expect(repeats.size).toBe(0);
    expect(published.at(-1)).toEqual({ detected: false, preview: "", empty: true });
  });

  it("relays nothing from a field the host refuses (password, terminal) and clears what the phone shows", async () => {
    const { relay, published } = setup([field("Notes"), `${UNSUPPORTED_FIELD}`, `${UNSUPPORTED_FIELD}`]);
    expect(await relay.poll()).toBe("pushed");
    expect(await relay.poll()).toBe("cleared");
    expect(await relay.poll()).toBe("skipped");
    expect(published).toEqual([
      { detected: true, preview: "Notes", fieldLen: 5 },
      { detected: false, preview: "", empty: true },
    ]);
    // The refused field is never answered with the previous one.
    relay.answerRequest();
    expect(published.at(-1)).toEqual({ detected: false, preview: "" });
  });

  it("clears the phone after two blank reads in another application, not after one nor inside this one", async () => {
    const { relay, state, published } = setup([field("Texte"), field("  "), field("\n"), field(" ")]);
    await relay.poll();
    expect(await relay.poll()).toBe("unchanged");
    expect(await relay.poll()).toBe("cleared");
    expect(published.at(-1)).toEqual({ detected: false, preview: "", empty: true });
    state.appFocused = true;
    expect(await relay.poll()).toBe("skipped");
  });

  it("skips a read that fails or times out", async () => {
    const failing = setup([new Error("DEEP_TEXT_NO_FOCUSED_ELEMENT")]);
    expect(await failing.relay.poll()).toBe("skipped");
    const slow = setup(["hang"]);
    const pending = slow.relay.poll();
    slow.fire(CARET_READ_TIMEOUT_MS);
    expect(await pending).toBe("skipped");
    expect([...failing.published, ...slow.published]).toEqual([]);
  });

  it("answers a phone's request with the known preview while fresh, and with nothing once expired", async () => {
    const { relay, state, published } = setup([field("Ligne 1\r\nLigne 2", { target: "gedit (pid 3)" })]);
    await relay.poll();
    relay.answerRequest();
    expect(published.at(-1)).toEqual({ detected: true, preview: "Ligne 1 Ligne 2", fieldLen: 15, app: "gedit" });
    state.now += CAPTURE_TTL_MS;
    relay.answerRequest();
    expect(published.at(-1)).toEqual({ detected: false, preview: "" });
  });

  it("forgets everything on reset (sign-out, another account)", async () => {
    const { relay, state, published, repeats } = setup([field("Texte")]);
    relay.update(true);
    await settle();
    relay.reset();
    expect(repeats.size).toBe(0);
    const count = published.length;
    state.now += 1;
    relay.answerRequest();
    expect(published.slice(count)[0]).toEqual({ detected: false, preview: "" });
  });
});
