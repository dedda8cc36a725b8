import { useEffect, useMemo } from "react";
import { settingsStore } from "@/features/settings";
import { pushOverlayState } from "@/features/overlay";
import { trackMainWindowFocus } from "@/features/dictation/injection/focus-tracker";
import { dictationStreams } from "@/features/dictation/controller/streams";
import { getDictationController } from "./page-controller";
import { preloadDictationSounds } from "@/features/dictation/controller/sounds";
import { dictationStatusStore, type DictationStatus } from "@/features/dictation/controller/status-store";

export interface DictationControllerView {
  status: DictationStatus;
  start: () => void;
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
  const status = dictationStatusStore((state) => state.status);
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
      status,
      start: () => void controller.start(),
      stop: () => void controller.stop(),
      toggle: () => void controller.toggle(),
      switchMode: (source?: string) => controller.switchMode(source),
      pushToTalkDown: () => void controller.pushToTalkDown(),
      pushToTalkUp: () => void controller.pushToTalkUp(),
    }),
    [status, controller],
  );
}
