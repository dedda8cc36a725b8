import { useMemo, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { useStore } from "zustand";
import { SignInPrompt } from "@/features/login";
import { authStore } from "@/shared/session";
import { Button, Icon, Input, mergeClasses, useDebounced } from "@/shared/ui";
import { HISTORY_MODE_LABELS, HISTORY_PAGE_SIZE, RECORD_MODES, type HistoryEntry, type RecordMode } from "./entry";
import { historyLinkFor } from "./link-storage";
import { HistoryRecords, HistorySelectionButtons } from "./history-records";
import { useHistoryActions } from "./use-history-actions";
import { useHistoryPage } from "./use-history-page";

export const HISTORY_SEARCH_DELAY_MS = 300;

export interface HistoryPageProps {
  /** The dictation's history counter: a change reloads the list. */
  historyVersion?: number;
  bumpHistoryVersion?: () => void;
  /** The documents tab, given the settled search text. */
  renderDocuments?: (search: string) => ReactNode;
}

type Tab = "documents" | "activities";

export const pagerText = (offset: number, shown: number, total: number) =>
  shown === 0 ? `0 sur ${total}` : `${offset + 1}–${offset + shown} sur ${total}`;

export function HistoryPage({ historyVersion = 0, bumpHistoryVersion, renderDocuments }: HistoryPageProps) {
  const [tab, setTab] = useState<Tab>("documents");
  const [typed, setTyped] = useState("");
  const search = useDebounced(typed, HISTORY_SEARCH_DELAY_MS).trim();
  const signedIn = useStore(authStore, (state) => state.isAuthenticated);

  return (
    <div data-testid="page-history" className="mx-auto flex w-full max-w-4xl flex-col gap-4 p-4 md:p-6">
      <h1 className="text-xl font-semibold">Historique</h1>
      <div role="tablist" className="flex gap-2 border-b border-border">
        {(["documents", "activities"] as const).map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={tab === name}
            data-testid={`history-tab-${name}`}
            onClick={() => setTab(name)}
            className={mergeClasses(
              "-mb-px border-b-2 px-3 py-2 text-sm",
              tab === name ? "border-primary font-medium" : "border-transparent text-muted-foreground",
            )}
          >
            {name === "documents" ? "Documents" : "Activités"}
          </button>
        ))}
      </div>
      <div className="relative">
        <Icon icon="magnifying-glass" className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground" />
        <Input
          type="search"
          data-testid="history-search"
          className="pl-9"
          placeholder={tab === "documents" ? "Rechercher dans les documents…" : "Rechercher dans les activités…"}
          aria-label={tab === "documents" ? "Rechercher dans les documents…" : "Rechercher dans les activités…"}
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
        />
      </div>
      {tab === "documents" ? (
        renderDocuments?.(search)
      ) : signedIn ? (
        <HistoryActivities key={search} search={search} historyVersion={historyVersion} bumpHistoryVersion={bumpHistoryVersion} />
      ) : (
        <SignInPrompt />
      )}
    </div>
  );
}

function HistoryActivities({
  search,
  historyVersion,
  bumpHistoryVersion,
}: {
  search: string;
  historyVersion: number;
  bumpHistoryVersion?: () => void;
}) {
  const navigate = useNavigate();
  const [mode, setMode] = useState<RecordMode | "">("");
  const [failedOnly, setFailedOnly] = useState(false);
  const [offset, setOffset] = useState(0);
  const filter = useMemo(() => ({ search, mode, limit: HISTORY_PAGE_SIZE, offset }), [search, mode, offset]);
  const { page, loading, error, reload } = useHistoryPage(filter, historyVersion);
  const records = useMemo(() => page?.records ?? [], [page]);
  const failedCount = records.filter((entry) => entry.status === "failed").length;
  const visible = useMemo(() => (failedOnly ? records.filter((entry) => entry.status === "failed") : records), [records, failedOnly]);
  const actions = useHistoryActions(visible, reload, bumpHistoryVersion);

  const resolveDocument = (entry: HistoryEntry) => {
    const link = historyLinkFor(entry.id);
    if (link?.documentId) return { id: link.documentId, title: link.documentTitle || "Document" };
    return entry.documentId ? { id: entry.documentId, title: "Document" } : null;
  };

  const filtered = search !== "" || mode !== "" || failedOnly;
  const total = page?.total ?? 0;

  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label="Mode"
          data-testid="history-filter-mode"
          className="h-9 rounded-md border border-border bg-card px-2 text-sm"
          value={mode}
          onChange={(event) => {
            setMode(event.target.value as RecordMode | "");
            setOffset(0);
          }}
        >
          <option value="">Tous les modes</option>
          {RECORD_MODES.map((name) => (
            <option key={name} value={name}>
              {HISTORY_MODE_LABELS[name].list}
            </option>
          ))}
        </select>
        <div className="flex gap-1" role="group" aria-label="Statut">
          <Button size="sm" variant={failedOnly ? "ghost" : "secondary"} onClick={() => setFailedOnly(false)}>
            Tous
          </Button>
          <Button
            size="sm"
            data-testid="history-filter-failed"
            variant={failedOnly ? "secondary" : "ghost"}
            onClick={() => setFailedOnly(true)}
          >
            Échec ({failedCount})
          </Button>
        </div>
        <div className="ml-auto flex flex-wrap gap-1">
          {actions.selectionMode ? (
            <>
              <Button size="sm" variant="ghost" onClick={actions.selectAll}>
                Tout sélectionner
              </Button>
              <HistorySelectionButtons actions={actions} />
            </>
          ) : (
            <Button size="sm" variant="outline" data-testid="history-select-button" onClick={actions.enterSelection}>
              Sélectionner
            </Button>
          )}
        </div>
      </div>

      <HistoryRecords
        state={{ page, loading, error, reload }}
        entries={visible}
        actions={actions}
        empty={
          <div data-testid="history-empty" className="rounded-xl border border-border p-8 text-center">
            <p className="font-medium">Aucune activité</p>
            <p className="text-sm text-muted-foreground">
              {filtered
                ? "Aucune activité ne correspond aux filtres."
                : "Les dictées, instructions et consultations apparaîtront ici — y compris hors application."}
            </p>
          </div>
        }
        resolveDocument={resolveDocument}
        onOpenDocument={(id) => void navigate(`/documents/${encodeURIComponent(id)}`, { state: { from: "history" } })}
      />

      {page && total > 0 ? (
        <div className="flex items-center justify-end gap-2 text-sm">
          <span data-testid="history-pager">{pagerText(page.offset, records.length, total)}</span>
          <Button
            size="icon"
            variant="ghost"
            aria-label="Page précédente"
            disabled={offset === 0}
            onClick={() => setOffset(Math.max(0, offset - HISTORY_PAGE_SIZE))}
          >
            <Icon icon="fa-solid fa-chevron-left" />
          </Button>
          <Button
            size="icon"
            variant="ghost"
            aria-label="Page suivante"
            disabled={page.offset + records.length >= total}
            onClick={() => setOffset(offset + HISTORY_PAGE_SIZE)}
          >
            <Icon icon="fa-solid fa-chevron-right" />
          </Button>
        </div>
      ) : null}

      {actions.confirmDialog}
    </div>
  );
}
