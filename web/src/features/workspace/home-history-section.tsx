import { useMemo } from "react";
import { useNavigate } from "react-router";
import { useStore } from "zustand";
import { dictationStatusStore } from "@/features/dictation";
import { HistoryList, useHistoryActions, useHistoryPage } from "@/features/history";
import { SignInPrompt } from "@/features/login";
import type { RecordMode } from "@/shared/model";
import { authStore } from "@/shared/session";
import { Button } from "@/shared/ui";
import { HOME_HISTORY_LIMIT } from "./texts";

export interface HomeHistorySectionProps {
  mode: RecordMode;
  title: string;
  emptyMessage: string;
}

/** "Voir tout l’historique", with the total when the section shows only part of it. */
export const viewAllLabel = (total: number) =>
  total > HOME_HISTORY_LIMIT ? `Voir tout l’historique (${total})` : "Voir tout l’historique";

const bumpHistoryVersion = () => dictationStatusStore.getState().bumpHistoryVersion();

/** The latest records of one mode under the home screen's controls. */
export function HomeHistorySection({ mode, title, emptyMessage }: HomeHistorySectionProps) {
  const signedIn = useStore(authStore, (state) => state.isAuthenticated);
  return (
    <section data-testid="home-history-section" className="flex flex-col gap-3">
      {signedIn ? (
        <SignedInSection mode={mode} title={title} emptyMessage={emptyMessage} />
      ) : (
        <>
          <h2 className="text-base font-semibold">{title}</h2>
          <SignInPrompt variant="section" />
        </>
      )}
    </section>
  );
}

function SignedInSection({ mode, title, emptyMessage }: HomeHistorySectionProps) {
  const navigate = useNavigate();
  const historyVersion = useStore(dictationStatusStore, (state) => state.historyVersion);
  const filter = useMemo(() => ({ mode, limit: HOME_HISTORY_LIMIT, offset: 0 }), [mode]);
  const { page, loading, error, reload } = useHistoryPage(filter, historyVersion);
  const records = useMemo(() => page?.records ?? [], [page]);
  const actions = useHistoryActions(records, reload, bumpHistoryVersion);
  const count = actions.selectedEntries.length;

  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        <h2 className="mr-auto text-base font-semibold">{title}</h2>
        {actions.selectionMode ? (
          <>
            <Button size="sm" variant="outline" data-testid="history-copy-selection-button" disabled={count === 0} onClick={actions.copySelection}>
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
        ) : (
          <>
            {records.length > 0 ? (
              <Button size="sm" variant="outline" data-testid="history-select-button" onClick={actions.enterSelection}>
                Sélectionner
              </Button>
            ) : null}
            <Button size="sm" variant="ghost" data-testid="history-view-all-button" onClick={() => void navigate("/history")}>
              {viewAllLabel(page?.total ?? 0)}
            </Button>
          </>
        )}
      </div>
      {error ? (
        <div role="alert" data-testid="history-error" className="flex flex-col items-center gap-2 rounded-xl border border-border p-6 text-center">
          <p className="text-sm">{error}</p>
          <Button size="sm" onClick={reload}>
            Réessayer
          </Button>
        </div>
      ) : !page ? (
        <p className="text-sm text-muted-foreground">{loading ? "Chargement…" : null}</p>
      ) : records.length === 0 ? (
        <p data-testid="history-empty" className="rounded-xl border border-dashed border-border p-6 text-center text-sm text-muted-foreground">
          {emptyMessage}
        </p>
      ) : (
        <HistoryList
          entries={records}
          selectionMode={actions.selectionMode}
          selectedIds={actions.selected}
          onToggleSelect={actions.toggle}
          onOpen={(entry) => void navigate(`/history/${encodeURIComponent(entry.id)}`)}
          onCopy={actions.copyOne}
          onDelete={actions.askDelete}
          onRetry={actions.retry}
          retryingId={actions.retryingId}
          recoveredIds={actions.recoveredIds}
        />
      )}
      {actions.confirmDialog}
    </>
  );
}
