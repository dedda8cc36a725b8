// Whether the user is working in the application itself or in another one:
// the dictation controller decides from it where a dictation goes.
import { getCurrentWindow } from "@/shared/shell";
import { isDesktopApp } from "@/shared/session";

// A global shortcut or a SpeechMike button may take the focus away for a
// moment; a loss of focus this recent still counts as working here.
export const FOCUS_GRACE_MS = 300;

export interface FocusTracker {
  /** Subscribes at most once, even when the first attempt failed; never rejects. */
  track(): Promise<void>;
  isAppFocused(): boolean;
}

export function createFocusTracker(): FocusTracker {
  // `focused` starts true so that a page whose subscription failed keeps
  // treating dictations as in-application.
  let focused = true;
  let lastBlurAt = 0;
  let focusTracked = false;

  return {
    async track() {
      if (focusTracked || !isDesktopApp()) return;
      focusTracked = true;
      try {
        const window = getCurrentWindow();
        let changed = false;
        await window.onFocusChanged(({ payload }) => {
          changed = true;
          const nowFocused = payload === true;
          if (!nowFocused && focused) lastBlurAt = Date.now();
          focused = nowFocused;
        });
        const initially = await window.isFocused();
        // A change told while the question was on its way is newer than its answer.
        if (!changed) focused = initially;
      } catch (error) {
        console.warn("[tolvek] suivi du focus fenêtre indisponible", error);
      }
    },
    isAppFocused() {
      if (!isDesktopApp()) return document.hasFocus();
      return focused || (lastBlurAt !== 0 && Date.now() - lastBlurAt < FOCUS_GRACE_MS);
    },
  };
}

// One tracker per page: the main window's controller and the remote control
// read the same focus.
const pageTracker = createFocusTracker();

export function trackMainWindowFocus(): Promise<void> {
  return pageTracker.track();
}

export function isAppFocused(): boolean {
  return pageTracker.isAppFocused();
}
