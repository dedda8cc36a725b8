// The list of records as the history page and the home screen show it: its
// states before the rows, the rows wired to the list's actions, and the
// buttons of a selection.
import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { Button } from "@/shared/ui";
import type { HistoryEntry } from "./entry";
import { HistoryList, type HistoryListProps } from "./history-list";
import type { HistoryActions } from "./use-history-actions";
import type { HistoryPageState } from "./use-history-page";

export interface HistoryRecordsProps extends Pick<HistoryListProps, "resolveDocument" | "onOpenDocument"> {
  state: HistoryPageState;
  /** The rows on screen, filtered as the actions see them. */
  entries: HistoryEntry[];
  actions: HistoryActions;
  /** What shows when there is no row. */
  empty: ReactNode;
}

/** The failure with a retry, the loading line, the empty state or the rows; a row opens its record. */
export function HistoryRecords({
  state: { page, loading, error, reload },
  entries,
  actions,
  empty,
  resolveDocument,
  onOpenDocument,
}: HistoryRecordsProps) {
  const navigate = useNavigate();
  if (error) {
    return (
      <div
        role="alert"
        data-testid="history-error"
        className="flex flex-col items-center gap-2 rounded-xl border border-border p-6 text-center"
      >
        <p className="text-sm">{error}</p>
        <Button size="sm" onClick={reload}>
          Réessayer
        </Button>
      </div>
    );
  }
  if (!page) return <p className="text-sm text-muted-foreground">{loading ? "Chargement…" : null}</p>;
  if (entries.length === 0) return empty;
  return (
    <HistoryList
      entries={entries}
      selectionMode={actions.selectionMode}
      selectedIds={actions.selected}
      onToggleSelect={actions.toggle}
      onOpen={(entry) => void navigate(`/history/${encodeURIComponent(entry.id)}`)}
      onCopy={actions.copyOne}
      onDelete={actions.askDelete}
      onRetry={actions.retry}
      retryingId={actions.retryingId}
      recoveredIds={actions.recoveredIds}
      resolveDocument={resolveDocument}
      onOpenDocument={onOpenDocument}
    />
  );
}

/** What a selection can do: copy or delete the selected rows, or leave the selection. */
export function HistorySelectionButtons({ actions }: { actions: HistoryActions }) {
  const count = actions.selectedEntries.length;
  return (
    <>
      <Button
        size="sm"
        variant="outline"
        data-testid="history-copy-selection-button"
        disabled={count === 0}
        onClick={actions.copySelection}
      >
        Copier ({count})
      </Button>
      <Button
        size="sm"
        variant="destructive"
        data-testid="history-delete-selection-button"
        disabled={count === 0 || actions.deleting}
        onClick={actions.askDeleteSelection}
      >
        Supprimer ({count})
      </Button>
      <Button size="sm" variant="ghost" data-testid="history-cancel-selection-button" onClick={actions.leaveSelection}>
        Annuler
      </Button>
    </>
  );
}
