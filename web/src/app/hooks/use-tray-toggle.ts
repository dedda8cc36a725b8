import { useEffect, useRef } from "react";
import { settleOpenDocumentSaves } from "@/features/documents";
import { isDesktopApp } from "@/shared/session";

type Unlisten = () => void;

/** How long the tray's "Quitter" waits for the documents' saves before the application ends anyway. */
export const QUIT_SAVE_BOUND_MS = 4_000;

/** Follows one event of the tray menu for as long as the layout is there. */
function useTrayEvent(event: string, handler: () => void): void {
  const latest = useRef(handler);
  latest.current = handler;

  useEffect(() => {
    if (!isDesktopApp()) return;
    let unlisten: Unlisten | null = null;
    let unmounted = false;
    void import("@/shared/shell")
      .then(({ listen }) => listen(event, () => latest.current()))
      .then((stop: Unlisten) => {
        // The module may finish loading after the layout went away.
        if (unmounted) stop();
        else unlisten = stop;
      })
      .catch((error: unknown) => console.warn(`[tolvek:system] écoute ${event} KO`, error));
    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, [event]);
}

/** The tray menu's "start/stop" item reaches the dictation through this native event. */
export function useTrayToggleRecording(toggle: () => void): void {
  useTrayEvent("tray-toggle-recording", toggle);
}

/**
 * The tray's "Quitter" first asks the pages to save: the documents send
 * what waits, the host ends the application once they answer (or after its
 * own bound). What could not be sent stays on this computer for the next start.
 */
export function useTrayQuit(): void {
  useTrayEvent("tray-quit-requested", () => {
    void settleOpenDocumentSaves(QUIT_SAVE_BOUND_MS)
      .catch(() => false)
      .then(() => import("@/shared/shell"))
      .then(({ invoke }) => invoke("quit_after_saves"))
      .catch((error: unknown) => console.warn("[tolvek:system] fin de l’application KO", error));
  });
}
