import { useEffect, useRef } from "react";
import { isDesktopApp } from "@/shared/session";

type Unlisten = () => void;

/** The tray menu's "start/stop" item reaches the dictation through this native event. */
export function useTrayToggleRecording(toggle: () => void): void {
  const latest = useRef(toggle);
  latest.current = toggle;

  useEffect(() => {
    if (!isDesktopApp()) return;
    let unlisten: Unlisten | null = null;
    let unmounted = false;
    void import("@/shared/shell")
      .then(({ listen }) => listen("tray-toggle-recording", () => latest.current()))
      .then((stop: Unlisten) => {
        // The module may finish loading after the layout went away.
        if (unmounted) stop();
        else unlisten = stop;
      })
      .catch((error: unknown) => console.warn("[tolvek:system] écoute tray-toggle-recording KO", error));
    return () => {
      unmounted = true;
      unlisten?.();
    };
  }, []);
}
