import { useMemo } from "react";
import { useNavigate } from "react-router";
import { useStore } from "zustand";
import { dictationStatusStore } from "@/features/dictation";
import { HistoryRecords, HistorySelectionButtons, useHistoryActions, useHistoryPage } from "@/features/history";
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
  const state = useHistoryPage(filter, historyVersion);
  const { page } = state;
  const records = useMemo(() => page?.records ?? [], [page]);
  const actions = useHistoryActions(records, state.reload, bumpHistoryVersion);

  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        <h2 className="mr-auto text-base font-semibold">{title}</h2>
        {actions.selectionMode ? (
          <HistorySelectionButtons actions={actions} />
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
      <HistoryRecords
        state={state}
        entries={records}
        actions={actions}
        empty={
          <p
            data-testid="history-empty"
            className="rounded-xl border border-dashed border-border p-6 text-center text-sm text-muted-foreground"
          >
            {emptyMessage}
          </p>
        }
      />
      {actions.confirmDialog}
    </>
  );
}
