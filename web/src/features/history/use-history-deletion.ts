import { useCallback, useRef, useState } from "react";
import { invalidateHistoryEntry } from "./entry-cache";
import { historyApi } from "./history-api";

/** Deletes records one request at a time; a second call while one runs does nothing. */
export function useHistoryDeletion() {
  const busy = useRef(false);
  const [deleting, setDeleting] = useState(false);

  const run = useCallback(async <T>(work: () => Promise<T>, idle: T): Promise<T> => {
    if (busy.current) return idle;
    busy.current = true;
    setDeleting(true);
    try {
      return await work();
    } finally {
      busy.current = false;
      setDeleting(false);
    }
  }, []);

  const remove = useCallback(
    (id: string) =>
      run(async () => {
        await historyApi.delete(id);
        invalidateHistoryEntry(id);
        return true;
      }, false),
    [run],
  );

  const removeMany = useCallback(
    (ids: string[]) =>
      ids.length === 0
        ? Promise.resolve(0)
        : run(async () => {
            const deleted = await historyApi.deleteMany(ids);
            for (const id of ids) invalidateHistoryEntry(id);
            return deleted;
          }, 0),
    [run],
  );

  return { remove, removeMany, deleting };
}
