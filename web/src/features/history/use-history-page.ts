import { useCallback, useEffect, useState } from "react";
import { useStore } from "zustand";
import { authStore, errorTextForUser } from "@/shared/session";
import type { HistoryListResult } from "./entry";
import { historyApi, type HistoryFilter } from "./history-api";

export const HISTORY_LOAD_FAILED = "Échec du chargement de l'historique";

export interface HistoryPageState {
  page: HistoryListResult | null;
  loading: boolean;
  error: string | null;
  reload: () => void;
}

/**
 * One page of the signed-in account's records. `historyVersion` is the
 * counter the dictation bumps after every record it writes, so the list
 * follows dictations made elsewhere.
 */
export function useHistoryPage(filter: HistoryFilter, historyVersion = 0): HistoryPageState {
  const signedIn = useStore(authStore, (state) => state.isAuthenticated);
  const userId = useStore(authStore, (state) => state.user?.id ?? null);
  const [counter, setCounter] = useState(0);
  const [state, setState] = useState<Omit<HistoryPageState, "reload">>({ page: null, loading: false, error: null });
  const key = JSON.stringify(filter);

  useEffect(() => {
    if (!signedIn) {
      setState({ page: null, loading: false, error: null });
      return;
    }
    const controller = new AbortController();
    setState((previous) => ({ ...previous, loading: true, error: null }));
    historyApi.list(JSON.parse(key) as HistoryFilter, controller.signal).then(
      (page) => {
        if (!controller.signal.aborted) setState({ page, loading: false, error: null });
      },
      (error: unknown) => {
        if (controller.signal.aborted) return;
        const message = errorTextForUser(error, HISTORY_LOAD_FAILED);
        setState((previous) => ({ ...previous, loading: false, error: message }));
      },
    );
    return () => controller.abort();
  }, [key, counter, historyVersion, signedIn, userId]);

  const reload = useCallback(() => setCounter((n) => n + 1), []);
  if (!signedIn) return { page: null, loading: false, error: null, reload };
  return { ...state, reload };
}
