// The classic dictation of the main window, from the user's start to the
// delivered text. The layout mounts it once; shortcuts, the SpeechMike, the
// tray and the pages reach it through its actions. The steps live in their
// own files (start-dictation, stop-dictation, deliver-dictation) and share
// one context; this file joins them into the actions.
import { createControllerContext, messageOf } from "./controller-context";
import type { ControllerDeps, DictationController } from "./controller-deps";
import { deliverDictation } from "./deliver-dictation";
import { createStartDictation } from "./start-dictation";
import { stopDictation, type DeliverDictation } from "./stop-dictation";
import type { DictationStatus } from "./status-store";

export { NO_DEEP_TEXT, type ControllerDeps, type DeepTextHooks, type DictationController, type DictationStreams } from "./controller-deps";
export { REJECTED_OVERLAY_TEXT } from "./deliver-dictation";

export function createDictationController(deps: ControllerDeps): DictationController {
  const ctx = createControllerContext(deps);
  const { run, status, sound } = ctx;
  const runStart = createStartDictation(ctx, {
    start: () => controller.start(),
    stop: () => controller.stop(),
  });
  const deliver: DeliverDictation = (text, effectiveMode) => deliverDictation(ctx, text, effectiveMode);

  const controller: DictationController = {
    async start() {
      const current = status().status;
      if (current === "recording" || current === "processing" || run.startInFlight) return;
      const started = runStart().catch((error: unknown) => {
        // Whatever broke, the user must be able to start again.
        console.error("[tolvek] démarrage de la dictée en échec", error);
        ctx.errorToast(messageOf(error, "Impossible de démarrer la dictée"));
        return false;
      });
      run.startInFlight = started;
      await started;
      if (run.startInFlight === started) run.startInFlight = null;
    },
    async stop() {
      try {
        await stopDictation(ctx, deliver);
      } catch (error) {
        console.error("[tolvek] arrêt de la dictée en échec", error);
        ctx.errorToast(messageOf(error, "Échec de la transcription"));
      }
    },
    async toggle() {
      const current = status().status;
      if (current === "recording") await controller.stop();
      else if (current === "idle" || current === "error") await controller.start();
    },
    switchMode(source = "ui") {
      ctx.settings().toggleMode();
      sound("switch");
      ctx.pushOverlay();
      if (source === "global") deps.overlay.notifyMode(ctx.overlayState());
    },
    pushToTalkDown: () => controller.start(),
    pushToTalkUp: () => controller.stop(),
    dispose() {
      ctx.stopDurationTick();
      run.recordingEpoch += 1;
      run.ownsRecording = false;
      void deps.streams.abandon().catch(() => undefined);
      // A page going away must not leave phones seeing this desktop as the holder.
      void ctx.stopOutOfAppActivity();
    },
  };
  return controller;
}

export type { DictationStatus };
