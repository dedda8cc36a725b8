// One key that both holds-to-talk and toggles. A press starts dictation at
// once; released within PTT_HOLD_MS the dictation goes on until the next
// press, held longer it stops at release. The press that stops a toggled
// dictation opens a window in which its release and further presses are
// absorbed, so a hesitant double tap does not start again.

export const PTT_HOLD_MS = 500;
export const PTT_STOP_ABSORB_MS = 1000;

export type PushToTalkState = "idle" | "pressed-pending" | "hold-recording" | "toggled-recording" | "stop-pressed";
export type PushToTalkEvent = "press" | "release" | "timer" | "cancel" | "external-start" | "external-stop" | "start-failed";
export type PushToTalkEffect = "start" | "stop" | "arm-timer" | "clear-timer";

export interface PushToTalkTransition {
  state: PushToTalkState;
  effects: readonly PushToTalkEffect[];
}

type Table = Readonly<Record<PushToTalkState, Partial<Record<PushToTalkEvent, PushToTalkTransition>>>>;

const to = (state: PushToTalkState, ...effects: PushToTalkEffect[]): PushToTalkTransition => ({ state, effects });

const TABLE: Table = {
  idle: {
    press: to("pressed-pending", "start", "arm-timer"),
    "external-start": to("toggled-recording"),
  },
  "pressed-pending": {
    release: to("toggled-recording", "clear-timer"),
    timer: to("hold-recording"),
    cancel: to("idle", "clear-timer", "stop"),
    "external-stop": to("idle", "clear-timer"),
    "start-failed": to("idle", "clear-timer"),
  },
  "hold-recording": {
    release: to("idle", "stop"),
    cancel: to("idle", "stop"),
    "external-stop": to("idle"),
    "start-failed": to("idle"),
  },
  "toggled-recording": {
    press: to("stop-pressed", "stop", "arm-timer"),
    "external-stop": to("idle"),
    "start-failed": to("idle"),
  },
  "stop-pressed": {
    press: to("stop-pressed", "arm-timer"),
    // The release of the stopping press is absorbed too: the window runs on,
    // so a tap right after the stopping tap starts nothing.
    release: to("stop-pressed"),
    cancel: to("idle", "clear-timer"),
    timer: to("idle", "clear-timer"),
    "external-start": to("toggled-recording", "clear-timer"),
  },
};

/** An event the state does not list leaves it unchanged, with no effect. */
export function pushToTalkTransition(state: PushToTalkState, event: PushToTalkEvent): PushToTalkTransition {
  return TABLE[state][event] ?? { state, effects: [] };
}

export type TimerHandle = unknown;

export interface PushToTalkOptions {
  start: () => unknown;
  stop: () => unknown;
  isRecording: () => boolean;
  holdMs?: number;
  stopAbsorbMs?: number;
  setTimer?: (callback: () => void, ms: number) => TimerHandle;
  clearTimer?: (handle: TimerHandle) => void;
}

export interface PushToTalkMachine {
  press: (startOverride?: () => unknown) => void;
  release: () => void;
  cancel: () => void;
  externalStart: () => void;
  externalStop: () => void;
  getState: () => PushToTalkState;
  dispose: () => void;
}

export function createPushToTalkMachine(options: PushToTalkOptions): PushToTalkMachine {
  const holdMs = options.holdMs ?? PTT_HOLD_MS;
  const stopAbsorbMs = options.stopAbsorbMs ?? PTT_STOP_ABSORB_MS;
  const setTimer = options.setTimer ?? ((callback: () => void, ms: number) => setTimeout(callback, ms));
  const clearTimer = options.clearTimer ?? ((handle: TimerHandle) => clearTimeout(handle as ReturnType<typeof setTimeout>));

  let state: PushToTalkState = "idle";
  let timer: { handle: TimerHandle } | null = null;
  // Every start still under way: a focus loss and a new press can leave two.
  const startsInFlight = new Set<Promise<void>>();
  let latestStart: Promise<void> | null = null;
  let startsMade = 0;
  let startOverride: (() => unknown) | null = null;

  const clearPending = () => {
    if (timer) clearTimer(timer.handle);
    timer = null;
  };

  const runStart = () => {
    const start = startOverride ?? options.start;
    startOverride = null;
    let started: Promise<unknown>;
    try {
      started = Promise.resolve(start());
    } catch (error) {
      started = Promise.reject(error);
    }
    // Only the latest start speaks for the machine: an older one that fails
    // must not end the state a newer press set.
    const settled: Promise<void> = started.then(
      () => {
        startsInFlight.delete(settled);
        if (latestStart === settled && !options.isRecording()) dispatch("start-failed");
      },
      () => {
        startsInFlight.delete(settled);
        if (latestStart === settled) dispatch("start-failed");
      },
    );
    startsInFlight.add(settled);
    latestStart = settled;
    startsMade += 1;
  };

  const runStop = () => {
    // A stop never overtakes a start under way, however many there are; a
    // stop that a newer press's start came after is dropped (that press
    // wanted dictation, and makes its own stop).
    const startsBefore = startsMade;
    void Promise.all([...startsInFlight]).then(() => {
      if (startsMade === startsBefore && (state === "idle" || state === "stop-pressed")) options.stop();
    });
  };

  const armTimer = () => {
    clearPending();
    const armed = { handle: undefined as TimerHandle };
    armed.handle = setTimer(
      () => {
        if (timer !== armed) return;
        timer = null;
        dispatch("timer");
      },
      state === "stop-pressed" ? stopAbsorbMs : holdMs,
    );
    timer = armed;
  };

  function dispatch(event: PushToTalkEvent): void {
    const next = pushToTalkTransition(state, event);
    state = next.state;
    for (const effect of next.effects) {
      if (effect === "start") runStart();
      else if (effect === "stop") runStop();
      else if (effect === "arm-timer") armTimer();
      else clearPending();
    }
  }

  return {
    press(override) {
      if (state === "idle") startOverride = override ?? null;
      dispatch("press");
    },
    release: () => dispatch("release"),
    cancel: () => dispatch("cancel"),
    // The dictation's status turns "recording" while our own start is still
    // under way: that is this start, not one from elsewhere, and taking it
    // for one would turn a released hold into a toggled dictation.
    externalStart: () => {
      if (startsInFlight.size === 0) dispatch("external-start");
    },
    externalStop: () => dispatch("external-stop"),
    getState: () => state,
    dispose: clearPending,
  };
}
