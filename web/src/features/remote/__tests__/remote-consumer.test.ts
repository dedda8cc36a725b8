import { describe, expect, it } from "vitest";
import { RemoteConsumer } from "../remote-consumer";
import type { RemoteAction } from "../remote-command";

const command = (kind: string, fields: Record<string, unknown> = {}) => ({
  id: `${kind}-${Math.random()}`,
  machineId: "m",
  pairingId: "p",
  seq: 1,
  kind,
  mode: "dictation",
  audioSource: "phone",
  sentAt: 1,
  signature: "s",
  receivedAt: 1,
  ...fields,
});

function setup() {
  const batches: unknown[][] = [];
  const ran: RemoteAction["type"][][] = [];
  const timers: Array<{ run: () => void; ms: number; cleared: boolean }> = [];
  const refused = new Set<string>();
  let release: (() => void) | null = null;
  const state = { slow: false, drains: 0 };
  const consumer = new RemoteConsumer({
    ready: () => true,
    drain: async () => {
      state.drains += 1;
      if (state.slow) await new Promise<void>((resolve) => (release = resolve));
      return { commands: batches.shift() ?? [], now: 2 };
    },
    check: async (value) => (refused.has(value.kind) ? "bad-signature" : null),
    focused: () => false,
    localDictationBusy: () => false,
    run: async (actions, { activityId }) => {
      ran.push(actions.map((action) => action.type));
      return {
        activityId: actions.some((action) => action.type === "start-session")
          ? "act-1"
          : actions.some((action) => action.type === "stop-session")
            ? null
            : activityId,
      };
    },
    setTimer: (run, ms) => {
      const timer = { run, ms, cleared: false };
      timers.push(timer);
      return timer;
    },
    clearTimer: (timer) => {
      (timer as { cleared: boolean }).cleared = true;
    },
  });
  return { consumer, batches, ran, timers, refused, state, release: () => release?.() };
}

describe("RemoteConsumer", () => {
  it("plays start, partial and stop in order and pastes once", async () => {
    const { consumer, batches, ran } = setup();
    batches.push([command("start"), command("partial", { text: "Bon" }), command("stop", { text: "Bonjour" })]);
    await consumer.drain();
    expect(ran).toEqual([["start-session", "show-overlay"], ["apply-partial"], ["paste", "hide-overlay", "stop-session"]]);
    expect(consumer.currentSession()).toBeNull();
  });

  it("skips commands that fail their checks or do not parse", async () => {
    const { consumer, batches, ran, refused } = setup();
    refused.add("stop");
    batches.push([{ kind: "start" }, command("start"), command("stop", { text: "x" })]);
    await consumer.drain();
    expect(ran).toEqual([["start-session", "show-overlay"]]);
  });

  it("never runs two drains at once", async () => {
    const { consumer, state, release } = setup();
    state.slow = true;
    const first = consumer.drain();
    await consumer.drain();
    expect(state.drains).toBe(1);
    release();
    await first;
  });

  it("ends a session that hears nothing for 30 s, pasting nothing", async () => {
    const { consumer, batches, ran, timers } = setup();
    batches.push([command("start")]);
    await consumer.drain();
    expect(timers.at(-1)!.ms).toBe(30_000);
    timers.at(-1)!.run();
    await consumer.drain();
    expect(ran).toEqual([
      ["start-session", "show-overlay"],
      ["hide-overlay", "stop-session"],
    ]);
    expect(consumer.currentSession()).toBeNull();
    batches.push([command("stop", { text: "tard" })]);
    await consumer.drain();
    expect(ran).toHaveLength(2);
  });

  it("a partial keeps the session alive", async () => {
    const { consumer, batches, timers } = setup();
    batches.push([command("start")]);
    await consumer.drain();
    batches.push([command("partial", { text: "a" })]);
    await consumer.drain();
    expect(timers[0]!.cleared).toBe(true);
    expect(timers[1]!.cleared).toBe(false);
  });
});
