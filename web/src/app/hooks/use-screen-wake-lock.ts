import { useEffect } from "react";

interface WakeLockHandle {
  release: () => Promise<void>;
}

interface WakeLockApi {
  request: (type: "screen") => Promise<WakeLockHandle>;
}

function wakeLockApi(): WakeLockApi | undefined {
  return (navigator as Navigator & { wakeLock?: WakeLockApi }).wakeLock;
}

/** Keeps the screen on while a dictation or consultation listens. Failures are ignored: it is a comfort. */
export function useScreenWakeLock(active: boolean): void {
  useEffect(() => {
    const api = wakeLockApi();
    if (!active || !api) return;
    let released = false;
    let held: WakeLockHandle | null = null;

    const release = (lock: WakeLockHandle | null) => {
      lock?.release().catch(() => undefined);
    };
    const acquire = () => {
      api
        .request("screen")
        .then((lock) => {
          // Granted after we stopped wanting it: give it back at once.
          if (released) {
            release(lock);
            return;
          }
          release(held);
          held = lock;
        })
        .catch(() => undefined);
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") acquire();
    };

    acquire();
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      released = true;
      document.removeEventListener("visibilitychange", onVisibility);
      release(held);
      held = null;
    };
  }, [active]);
}
