import { useEffect, useMemo } from "react";
import { settingsStore } from "@/features/settings";
import { pushOverlayState } from "@/features/overlay";
import { dictationStatusStore, dictationStreams, preloadDictationSounds, trackMainWindowFocus } from "@/features/dictation";
import { getDictationController } from "./page-controller";

/** The controller's actions, the same for the whole life of the layout. */
export interface DictationControllerView {
  /** Settles once the dictation has started, or has failed to. */
  start: () => Promise<void>;
  stop: () => void;
  toggle: () => void;
  switchMode: (source?: string) => void;
  pushToTalkDown: () => void;
  pushToTalkUp: () => void;
}

function pushCurrentOverlay(): void {
  const s = settingsStore.getState();
  void pushOverlayState({
    status: dictationStatusStore.getState().status,
    mode: s.mode === "assistant" ? "assistant" : "dictation",
    position: s.overlayPosition,
    alwaysVisible: s.overlayAlwaysVisible,
    adaptToDock: s.overlayAdaptToDock,
  });
}

/** Mounted once, by the main layout. */
export function useDictationController(): DictationControllerView {
  const controller = getDictationController();

  useEffect(() => {
    void trackMainWindowFocus().catch(() => undefined);
    preloadDictationSounds();
    pushCurrentOverlay();
    const unsubscribe = settingsStore.subscribe((now, before) => {
      if (
        now.overlayPosition !== before.overlayPosition ||
        now.overlayAlwaysVisible !== before.overlayAlwaysVisible ||
        now.overlayAdaptToDock !== before.overlayAdaptToDock
      ) {
        pushCurrentOverlay();
      }
    });
    return () => {
      unsubscribe();
      controller.dispose();
      dictationStreams.disconnect();
    };
  }, [controller]);

  return useMemo(
    () => ({
      start: () => controller.start(),
      stop: () => void controller.stop(),
      toggle: () => void controller.toggle(),
      switchMode: (source?: string) => controller.switchMode(source),
      pushToTalkDown: () => void controller.pushToTalkDown(),
      pushToTalkUp: () => void controller.pushToTalkUp(),
    }),
    [controller],
  );
}
