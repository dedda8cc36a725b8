import { useEffect, useState } from "react";
import { isApiError, errorTextForUser } from "@/shared/session";
import { watchHistoryEntry } from "./entry-cache";
import type { HistoryEntry } from "./entry";
import { historyApi } from "./history-api";

export interface HistoryEntryState {
  entry: HistoryEntry | null;
  loading: boolean;
  error: string | null;
  /** The HTTP status of a failed read, when the backend answered one. */
  errorStatus: number | null;
}

export const ENTRY_NOT_FOUND = "Enregistrement introuvable";

const NOTHING: HistoryEntryState = { entry: null, loading: false, error: null, errorStatus: null };

/** One history record through the shared cache, read again whenever it is invalidated. */
export function useHistoryEntry(id: string | null | undefined): HistoryEntryState {
  const [state, setState] = useState<HistoryEntryState & { id: string | null }>({ ...NOTHING, id: null });
  const [version, setVersion] = useState(0);

  useEffect(() => (id ? watchHistoryEntry(id, () => setVersion((v) => v + 1)) : undefined), [id]);

  useEffect(() => {
    if (!id) return;
    let current = true;
    setState((previous) => ({
      ...previous,
      id,
      loading: true,
      ...(previous.id === id ? {} : { entry: null, error: null, errorStatus: null }),
    }));
    historyApi.get(id).then(
      (entry) => {
        if (current) setState({ id, entry, loading: false, error: null, errorStatus: null });
      },
      (error: unknown) => {
        if (!current) return;
        const message = errorTextForUser(error, ENTRY_NOT_FOUND);
        setState({ id, entry: null, loading: false, error: message, errorStatus: isApiError(error) ? error.status : null });
      },
    );
    return () => {
      current = false;
    };
  }, [id, version]);

  if (!id) return NOTHING;
  // Before the first read of a new id has started, nothing of the old one shows.
  if (state.id !== id) return { ...NOTHING, loading: true };
  return { entry: state.entry, loading: state.loading, error: state.error, errorStatus: state.errorStatus };
}
