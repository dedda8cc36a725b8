import { describe, expect, it, vi } from "vitest";
import {
  createPushToTalkMachine,
  pushToTalkTransition,
  type PushToTalkEffect,
  type PushToTalkEvent,
  type PushToTalkState,
} from "../push-to-talk";

const STATES: PushToTalkState[] = ["idle", "pressed-pending", "hold-recording", "toggled-recording", "stop-pressed"];
const EVENTS: PushToTalkEvent[] = ["press", "release", "timer", "cancel", "external-start", "external-stop", "start-failed"];

type Row = [PushToTalkState, PushToTalkEvent, PushToTalkState, PushToTalkEffect[]];
const ROWS: Row[] = [
  ["idle", "press", "pressed-pending", ["start", "arm-timer"]],
  ["idle", "external-start", "toggled-recording", []],
  ["pressed-pending", "release", "toggled-recording", ["clear-timer"]],
  ["pressed-pending", "timer", "hold-recording", []],
  ["pressed-pending", "cancel", "idle", ["clear-timer", "stop"]],
  ["pressed-pending", "external-stop", "idle", ["clear-timer"]],
  ["pressed-pending", "start-failed", "idle", ["clear-timer"]],
  ["hold-recording", "release", "idle", ["stop"]],
  ["hold-recording", "cancel", "idle", ["stop"]],
  ["hold-recording", "external-stop", "idle", []],
  ["hold-recording", "start-failed", "idle", []],
  ["toggled-recording", "press", "stop-pressed", ["stop", "arm-timer"]],
  ["toggled-recording", "external-stop", "idle", []],
  ["toggled-recording", "start-failed", "idle", []],
  ["stop-pressed", "press", "stop-pressed", ["arm-timer"]],
  ["stop-pressed", "release", "stop-pressed", []],
  ["stop-pressed", "cancel", "idle", ["clear-timer"]],
  ["stop-pressed", "timer", "idle", ["clear-timer"]],
  ["stop-pressed", "external-start", "toggled-recording", ["clear-timer"]],
];

describe("pushToTalkTransition", () => {
  it.each(ROWS)("%s + %s → %s %j", (state, event, next, effects) => {
    expect(pushToTalkTransition(state, event)).toEqual({ state: next, effects });
  });

  it("leaves every unlisted pair unchanged and without effect", () => {
    for (const state of STATES)
      for (const event of EVENTS) {
        if (ROWS.some(([s, e]) => s === state && e === event)) continue;
        expect(pushToTalkTransition(state, event), `${state} + ${event}`).toEqual({ state, effects: [] });
      }
  });
});

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A machine over a fake dictation whose starts settle when the test says. */
function rig() {
  let recording = false;
  const starts: ReturnType<typeof deferred<void>>[] = [];
  const timers = new Map<number, { callback: () => void; ms: number }>();
  let nextTimer = 1;
  const start = vi.fn(() => {
    const pending = deferred<void>();
    starts.push(pending);
    return pending.promise.then(() => {
      recording = true;
    });
  });
  const stop = vi.fn(() => {
    recording = false;
  });
  const machine = createPushToTalkMachine({
    start,
    stop,
    isRecording: () => recording,
    setTimer: (callback, ms) => {
      timers.set(nextTimer, { callback, ms });
      return nextTimer++;
    },
    clearTimer: (handle) => timers.delete(handle as number),
  });
  const fire = (ms: number) => {
    const due = [...timers].find(([, timer]) => timer.ms === ms);
    if (!due) throw new Error(`no ${ms} ms timer armed`);
    timers.delete(due[0]);
    due[1].callback();
  };
  return { machine, start, stop, starts, timers, fire, setRecording: (on: boolean) => (recording = on) };
}

describe("createPushToTalkMachine", () => {
  it("a tap toggles: the next press stops, its release and presses within the absorb window do nothing", async () => {
    const { machine, start, stop, starts, timers, fire } = rig();
    machine.press();
    expect(start).toHaveBeenCalledTimes(1);
    machine.release();
    expect(timers.size).toBe(0);
    starts[0].resolve();
    await flush();
    expect(machine.getState()).toBe("toggled-recording");

    machine.press();
    await flush();
    expect(stop).toHaveBeenCalledTimes(1);
    expect(machine.getState()).toBe("stop-pressed");
    machine.release();
    expect(machine.getState()).toBe("stop-pressed");

    // Another tap within the second starts nothing; after it, a press starts.
    machine.press();
    machine.release();
    fire(1000);
    expect(machine.getState()).toBe("idle");
    expect(start).toHaveBeenCalledTimes(1);
    machine.press();
    expect(start).toHaveBeenCalledTimes(2);

    const other = rig();
    other.machine.press();
    other.machine.release();
    other.starts[0].resolve();
    await flush();
    other.machine.press(); // stops
    other.machine.press(); // absorbed, restarts the window
    expect([...other.timers.values()].map((t) => t.ms)).toEqual([1000]);
    other.fire(1000);
    expect(other.machine.getState()).toBe("idle");
    await flush();
    expect(other.start).toHaveBeenCalledTimes(1);
    expect(other.stop).toHaveBeenCalledTimes(1);
  });

  it("a hold past the timer stops at release", async () => {
    const { machine, stop, starts, fire } = rig();
    machine.press();
    starts[0].resolve();
    await flush();
    fire(500);
    expect(machine.getState()).toBe("hold-recording");
    machine.release();
    await flush();
    expect(stop).toHaveBeenCalledTimes(1);
    expect(machine.getState()).toBe("idle");
  });

  it("a release held past the timer before the start settles still stops, once the start has settled", async () => {
    const { machine, stop, starts, fire } = rig();
    machine.press();
    fire(500);
    machine.release();
    await flush();
    // The stop waits for the start it belongs to.
    expect(stop).not.toHaveBeenCalled();
    starts[0].resolve();
    await flush();
    expect(stop).toHaveBeenCalledTimes(1);
    expect(machine.getState()).toBe("idle");
  });

  it("a start that settles without recording, or fails, sends the machine back to idle", async () => {
    const quiet = rig();
    quiet.start.mockImplementationOnce(() => Promise.resolve());
    quiet.machine.press();
    await flush();
    expect(quiet.machine.getState()).toBe("idle");
    expect(quiet.timers.size).toBe(0);
    quiet.machine.release();
    await flush();
    expect(quiet.stop).not.toHaveBeenCalled();

    for (const failing of [
      () => Promise.reject(new Error("micro")),
      () => {
        throw new Error("micro");
      },
    ]) {
      const broken = rig();
      broken.start.mockImplementationOnce(failing);
      broken.machine.press();
      await flush();
      expect(broken.machine.getState()).toBe("idle");
    }
  });

  it("a cancel while the start is pending stops once it has settled; a new press meanwhile drops that stop", async () => {
    const { machine, stop, starts } = rig();
    machine.press();
    machine.cancel();
    starts[0].resolve();
    await flush();
    expect(stop).toHaveBeenCalledTimes(1);

    const again = rig();
    again.machine.press();
    again.machine.cancel();
    again.machine.press(); // before the first start settled
    again.starts[0].resolve();
    await flush();
    expect(again.stop).not.toHaveBeenCalled();
    expect(again.machine.getState()).toBe("pressed-pending");
    expect(again.start).toHaveBeenCalledTimes(2);
  });

  it("a focus loss during a slow start, then a new press: the stop that ends it waits for both starts", async () => {
    const { machine, stop, starts } = rig();
    machine.press();
    machine.cancel(); // the window lost the focus while the first start is slow
    machine.press();
    starts[1].resolve();
    await flush();
    machine.release();
    expect(machine.getState()).toBe("toggled-recording");
    machine.press();
    await flush();
    expect(stop).not.toHaveBeenCalled();
    starts[0].resolve();
    await flush();
    expect(stop).toHaveBeenCalledTimes(1);
  });

  it("an older start that fails does not end the dictation a newer press started", async () => {
    const { machine, starts } = rig();
    machine.press();
    machine.cancel();
    machine.press();
    starts[1].resolve();
    await flush();
    machine.release();
    starts[0].reject(new Error("micro occupé"));
    await flush();
    expect(machine.getState()).toBe("toggled-recording");
  });

  it("the status turning to recording during its own start is not taken for a start from elsewhere", async () => {
    for (const letGo of ["release", "cancel"] as const) {
      const { machine, stop, starts, fire } = rig();
      machine.press();
      if (letGo === "release") fire(500);
      machine[letGo]();
      machine.externalStart(); // the status the pending start sets
      starts[0].resolve();
      await flush();
      expect(stop, letGo).toHaveBeenCalledTimes(1);
      expect(machine.getState(), letGo).toBe("idle");
    }
  });

  it("follows dictation started and stopped elsewhere, and takes the start override only from idle", async () => {
    const { machine, start, stop, fire } = rig();
    machine.externalStart();
    expect(machine.getState()).toBe("toggled-recording");
    const override = vi.fn();
    machine.press(override);
    await flush();
    expect(override).not.toHaveBeenCalled();
    expect(stop).toHaveBeenCalledTimes(1);
    machine.release();
    fire(1000);
    machine.press(override);
    expect(override).toHaveBeenCalledTimes(1);
    expect(start).not.toHaveBeenCalled();
    machine.externalStop();
    expect(machine.getState()).toBe("idle");
  });

  it("dispose clears the pending timer", () => {
    const { machine, timers } = rig();
    machine.press();
    expect(timers.size).toBe(1);
    machine.dispose();
    expect(timers.size).toBe(0);
  });
});
