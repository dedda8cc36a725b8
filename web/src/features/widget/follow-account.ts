import { useEffect, useRef } from "react";
import type { AmbientStatus } from "@/features/dictation";
import { authStore } from "@/shared/session";

const AUTH_RECORD_KEY = "tolvek-auth";

function accountOf(text: string | null): string | null {
  try {
    const state = (JSON.parse(text ?? "null") as { state?: { isAuthenticated?: unknown; user?: { id?: unknown } | null } } | null)?.state;
    return state?.isAuthenticated === true && typeof state.user?.id === "string" ? state.user.id : null;
  } catch {
    return null;
  }
}

const currentAccount = () => {
  const { isAuthenticated, user } = authStore.getState();
  return isAuthenticated && user?.id ? user.id : null;
};

/**
 * The widget's page starts with the application, before the physician signs
 * in, and a window reads the session only when it starts. When the main
 * window signs in, out or to another account, the widget starts again on
 * that account, once no consultation of its own runs: a consultation always
 * belongs to the account it started under.
 */
export function useFollowMainWindowAccount(status: AmbientStatus, reload: () => void = () => location.reload()): void {
  const changed = useRef(false);
  const busy = status === "listening" || status === "generating";
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const reloadRef = useRef(reload);
  reloadRef.current = reload;

  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key !== AUTH_RECORD_KEY || accountOf(event.newValue) === currentAccount()) return;
      changed.current = true;
      if (!busyRef.current) reloadRef.current();
    };
    addEventListener("storage", onStorage);
    return () => removeEventListener("storage", onStorage);
  }, []);

  useEffect(() => {
    if (!busy && changed.current) reloadRef.current();
  }, [busy]);
}
