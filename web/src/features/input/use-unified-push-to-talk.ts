import { useEffect, useMemo, useRef } from "react";
import { dictationStatusStore } from "@/features/dictation";
import type { UnifiedPushToTalk } from "./binding-context";
import { createPushToTalkMachine } from "./push-to-talk";

/**
 * One push-to-talk machine for the component's life. `start` should answer
 * the dictation's real start promise: a stop waits for it, and a start that
 * ends without recording sends the machine back to idle.
 */
export function useUnifiedPushToTalk(start: () => unknown, stop: () => unknown): UnifiedPushToTalk {
  const latest = useRef({ start, stop });
  useEffect(() => {
    latest.current = { start, stop };
  }, [start, stop]);

  const machine = useMemo(
    () =>
      createPushToTalkMachine({
        start: () => latest.current.start(),
        stop: () => latest.current.stop(),
        isRecording: () => dictationStatusStore.getState().status === "recording",
      }),
    [],
  );

  useEffect(() => {
    // Dictation started or stopped elsewhere (tray, home screen, SpeechMike)
    // moves the machine too, so the next press does the right thing.
    const unsubscribe = dictationStatusStore.subscribe((now, before) => {
      if (now.status === before.status) return;
      if (now.status === "recording") machine.externalStart();
      else if (before.status === "recording" || now.status === "error") machine.externalStop();
    });
    return () => {
      unsubscribe();
      machine.dispose();
    };
  }, [machine]);

  return useMemo(
    () => ({
      press: (override?: () => unknown) => machine.press(override),
      release: () => machine.release(),
      cancel: () => machine.cancel(),
    }),
    [machine],
  );
}
