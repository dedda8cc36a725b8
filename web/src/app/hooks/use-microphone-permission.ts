import { useCallback, useEffect, useRef, useState } from "react";
import { MicPermissionTracker, browserMicEnvironment, type MicPermissionState } from "./microphone-permission";

export function useMicrophonePermission(enabled: boolean): { state: MicPermissionState; request: () => void } {
  const [state, setState] = useState<MicPermissionState>("unknown");
  const tracker = useRef<MicPermissionTracker | null>(null);

  useEffect(() => {
    if (!enabled) return;
    const current = new MicPermissionTracker(browserMicEnvironment(), setState);
    tracker.current = current;
    void current.check("mount");

    // Coming back to the page (tab shown, back-forward cache, focus) can
    // fire several of these at once: one check is enough.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const resume = () => {
      if (document.visibilityState === "hidden") return;
      clearTimeout(timer);
      timer = setTimeout(() => void current.check("resume"), 0);
    };
    document.addEventListener("visibilitychange", resume);
    window.addEventListener("pageshow", resume);
    window.addEventListener("focus", resume);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", resume);
      window.removeEventListener("pageshow", resume);
      window.removeEventListener("focus", resume);
      tracker.current = null;
    };
  }, [enabled]);

  const request = useCallback(() => {
    void tracker.current?.request("explicit");
  }, []);

  return { state, request };
}
