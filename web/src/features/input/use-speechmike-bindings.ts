// SpeechMike buttons as dictation actions, by the settings' button map, and
// the LED following the dictation.
import { useEffect, useRef } from "react";
import { dictationStatusStore, type DictationStatus } from "@/features/dictation";
import { settingsStore } from "@/features/settings";
import { getSpeechMikeAdapter, speechMikeStore, type SpeechMikeButtonEvent } from "@/features/speechmike";
import type { BindingContext } from "./binding-context";

export type ConfirmDecision = "confirm" | "cancel";

export interface SpeechMikeBindingOptions {
  /** Where the confirm and cancel buttons answer a pending edit preview; without it they do nothing. */
  publishConfirm?: (decision: ConfirmDecision) => void;
}

function act(context: BindingContext, options: SpeechMikeBindingOptions, { button, pressed }: SpeechMikeButtonEvent): void {
  const action = settingsStore.getState().deviceButtons[button] ?? "none";
  // Hold-to-talk on the device itself: the button's own press and release,
  // whatever the time between them.
  if (action === "pushToTalk") {
    if (pressed) context.pushToTalkDown();
    else context.pushToTalkUp();
    return;
  }
  if (!pressed) return;
  if (action === "toggleDictation") context.toggle();
  else if (action === "switchMode") context.switchMode("global");
  else if (action === "confirmEdit") options.publishConfirm?.("confirm");
  else if (action === "cancelEdit") options.publishConfirm?.("cancel");
}

export function useSpeechMikeBindings(context: BindingContext, options: SpeechMikeBindingOptions = {}): void {
  const latest = useRef({ context, options });
  useEffect(() => {
    latest.current = { context, options };
  }, [context, options]);

  useEffect(() => {
    const adapter = getSpeechMikeAdapter();
    if (!adapter.isAvailable()) return;
    const offButton = adapter.onButton((event) => act(latest.current.context, latest.current.options, event));
    const offDetection = adapter.onDetectionChange((detection) => speechMikeStore.getState().setDetection(detection));
    adapter
      .start()
      .then((detection) => speechMikeStore.getState().setDetection(detection))
      .catch((error: unknown) => console.error("[speechmike] démarrage de l’adapter échoué", error));
    // The adapter runs on: only this hook's listeners go.
    return () => {
      offButton();
      offDetection();
    };
  }, []);

  // Followed outside the render: the layout that holds this hook does not
  // redraw at each start and stop of a dictation.
  useEffect(() => {
    const showLed = (status: DictationStatus) => {
      const adapter = getSpeechMikeAdapter();
      if (adapter.isAvailable()) void adapter.setLed(status === "recording" ? "record" : "off");
    };
    showLed(dictationStatusStore.getState().status);
    return dictationStatusStore.subscribe((now, before) => {
      if (now.status !== before.status) showLed(now.status);
    });
  }, []);
}
