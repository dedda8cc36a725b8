import { useState } from "react";
import { useNavigate } from "react-router";
import { useStore } from "zustand";
import { documentActivityStore } from "@/features/dictation";
import { formatHistoryDate } from "@/features/history";
import { authStore, isMobileBrowser, errorTextForUser } from "@/shared/session";
import { Button, ConfirmDialog, Icon, Input, toast, useDebounced } from "@/shared/ui";
import { useCreateAndOpenDocument, useDocumentMutations, useDocuments } from "../hooks";
import type { DocumentRecord } from "../model";
import { documentExcerpt, isDefaultTitle, isDraftDocument, normalizeDocumentTitle } from "../text";
import { copyDocumentBody, EMPTY_DOCUMENT_HINT, isCopyable } from "./copy-document";
import { usePageLayoutActions } from "./layout-actions";

export const SEARCH_DELAY_MS = 300;

export const DOCUMENTS_PAGE_TEXTS = {
  searchPlaceholder: "Rechercher dans les documents…",
  listFailed: "Impossible de charger vos documents. Vérifiez la connexion au Hub.",
  bannerTitle: "Créez un compte pour synchroniser vos documents",
  bannerText: "La dictée locale reste possible sur cet appareil. Sans compte Hub, les fichiers ne suivent pas sur un autre poste.",
  emptyTitle: "Aucun document",
  emptyText: "Les comptes-rendus créés depuis l’accueil apparaissent ici, séparés de l’historique d’activité des dictées.",
  noMatchText: "Essayez un autre mot, un nom de patient, ou ouvrez un document depuis l’accueil.",
  deleteTitle: "Supprimer ce document ?",
  deleteText: "Le livrable sera définitivement supprimé. Les activités liées restent dans l’historique, sans lien.",
} as const;

/** What the history's "Documents" tab says where the documents page says its own. */
export const HISTORY_DOCUMENTS_TEXTS = {
  emptyText: "Les livrables créés depuis l’accueil apparaissent ici, séparés des dictées copiables.",
  noMatchText: "Essayez un autre mot, ou ouvrez un document depuis l’accueil.",
} as const;

/** The screen the list sits in: the documents page, or the history's "Documents" tab. */
export type DocumentsPlace = "documents" | "history";

const PLACE_TEXTS: Record<DocumentsPlace, { emptyText: string; noMatchText: string }> = {
  documents: DOCUMENTS_PAGE_TEXTS,
  history: HISTORY_DOCUMENTS_TEXTS,
};

const noMatchTitle = (search: string) => `Aucun document ne correspond à « ${search} »`;
const localCount = (count: number) => `${count} document${count > 1 ? "s" : ""} sur cet appareil`;

export function DocumentsPage() {
  const [typed, setTyped] = useState("");
  const search = useDebounced(typed, SEARCH_DELAY_MS).trim();
  const { documents, loading, error, reload } = useDocuments({ search });
  const signedIn = useStore(authStore, (state) => state.isAuthenticated);
  const bannerDismissed = useStore(documentActivityStore, (state) => state.anonymousAlertDismissed);
  const createAndOpen = useCreateAndOpenDocument();
  const { openAuth } = usePageLayoutActions();
  const phone = isMobileBrowser();
  const showNewDocument = !phone && !error && (loading || documents.length > 0);

  return (
    <div data-testid="page-documents" className="mx-auto flex w-full max-w-4xl flex-col gap-4 p-4 md:p-6">
      {!signedIn && !bannerDismissed ? (
        <section
          data-testid="anonymous-documents-banner"
          className="flex flex-col gap-3 rounded-xl border border-border bg-muted/40 p-4 sm:flex-row sm:items-center"
        >
          <div className="min-w-0 flex-1">
            <p className="font-medium">{DOCUMENTS_PAGE_TEXTS.bannerTitle}</p>
            <p className="text-sm text-muted-foreground">{DOCUMENTS_PAGE_TEXTS.bannerText}</p>
          </div>
          <div className="flex shrink-0 gap-2">
            <Button size="sm" data-testid="anonymous-banner-register" onClick={() => openAuth?.()}>
              Créer un compte
            </Button>
            <Button
              size="sm"
              variant="ghost"
              data-testid="anonymous-banner-dismiss"
              onClick={() => documentActivityStore.getState().dismissAnonymousAlert()}
            >
              Plus tard
            </Button>
          </div>
        </section>
      ) : null}
      <div className="flex items-center gap-3">
        <div className="relative min-w-0 flex-1">
          <Icon icon="magnifying-glass" className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-muted-foreground" />
          <Input
            type="search"
            data-testid="documents-search"
            aria-label={DOCUMENTS_PAGE_TEXTS.searchPlaceholder}
            placeholder={DOCUMENTS_PAGE_TEXTS.searchPlaceholder}
            className="pl-9"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
          />
        </div>
        {showNewDocument ? (
          <Button data-testid="documents-new-document" onClick={() => void createAndOpen()}>
            <Icon icon="plus" />
            Nouveau document
          </Button>
        ) : null}
      </div>
      <DocumentsLibrary
        documents={documents}
        loading={loading}
        error={error ? DOCUMENTS_PAGE_TEXTS.listFailed : null}
        search={search}
        anonymous={!signedIn}
        onReload={reload}
        onCreate={() => void createAndOpen()}
      />
    </div>
  );
}

export interface DocumentsLibraryProps {
  documents: DocumentRecord[];
  loading: boolean;
  error: string | null;
  search: string;
  anonymous: boolean;
  onReload: () => void;
  onCreate: () => void;
  /** Default "documents". In the history: its own texts, its draft rule, no local count, and "Retour" leads back to it. */
  place?: DocumentsPlace;
}

export function DocumentsLibrary({
  documents,
  loading,
  error,
  search,
  anonymous,
  onReload,
  onCreate,
  place = "documents",
}: DocumentsLibraryProps) {
  const texts = PLACE_TEXTS[place];
  if (loading) {
    return (
      <ul aria-busy="true" aria-label="Chargement des documents" className="flex flex-col gap-2">
        {[0, 1, 2, 3].map((row) => (
          <li key={row} data-testid="documents-placeholder-row" className="h-20 animate-pulse rounded-xl bg-muted" />
        ))}
      </ul>
    );
  }
  if (error) {
    return (
      <div
        data-testid="documents-error"
        role="alert"
        className="flex flex-col items-center gap-3 rounded-xl border border-border p-8 text-center"
      >
        <p className="text-sm">{error}</p>
        <Button variant="outline" size="sm" onClick={onReload}>
          Réessayer
        </Button>
      </div>
    );
  }
  if (documents.length === 0 && search !== "") {
    return (
      <div
        data-testid="documents-no-match"
        className="flex flex-col items-center gap-2 rounded-xl border border-dashed border-border p-8 text-center"
      >
        <p className="font-medium">{noMatchTitle(search)}</p>
        <p className="text-sm text-muted-foreground">{texts.noMatchText}</p>
      </div>
    );
  }
  if (documents.length === 0) {
    return (
      <div
        data-testid="documents-empty"
        className="flex flex-col items-center gap-3 rounded-xl border border-dashed border-border p-8 text-center"
      >
        <Icon icon="folder-open" className="text-2xl text-muted-foreground" />
        <p className="font-medium">{DOCUMENTS_PAGE_TEXTS.emptyTitle}</p>
        <p className="max-w-md text-sm text-muted-foreground">{texts.emptyText}</p>
        <Button size="sm" data-testid="documents-empty-new-document" onClick={onCreate}>
          <Icon icon="plus" />
          Nouveau document
        </Button>
      </div>
    );
  }
  return (
    <section className="flex flex-col gap-2">
      {anonymous && place === "documents" ? (
        <p data-testid="documents-local-count" className="text-sm text-muted-foreground">
          {localCount(documents.length)}
        </p>
      ) : null}
      <ul data-testid="documents-list" className="flex flex-col gap-2">
        {documents.map((record) => (
          <DocumentItem key={record.id} record={record} place={place} onDeleted={onReload} />
        ))}
      </ul>
    </section>
  );
}

function DocumentItem({ record, place, onDeleted }: { record: DocumentRecord; place: DocumentsPlace; onDeleted: () => void }) {
  const navigate = useNavigate();
  const { remove } = useDocumentMutations();
  const [confirming, setConfirming] = useState(false);
  const body = { html: record.htmlContent, text: record.textContent };
  const copyable = isCopyable(body);
  const open = () => navigate(`/documents/${encodeURIComponent(record.id)}`, { state: { from: place } });
  const draft = place === "history" ? isDraftDocument(record) : isDefaultTitle(record.title);

  const deleteDocument = async () => {
    try {
      await remove(record.id);
      toast({ title: "Supprimé", description: "Document supprimé" });
      onDeleted();
    } catch (error) {
      const message = errorTextForUser(error, "Suppression impossible");
      toast({ title: "Erreur", description: message, variant: "destructive" });
    }
  };

  return (
    <li data-testid="document-item" className="group flex items-start gap-3 rounded-xl border border-border bg-card p-4 hover:bg-muted/40">
      <button type="button" data-testid="document-open" className="min-w-0 flex-1 text-left" onClick={open}>
        <span className="flex items-center gap-2">
          <span data-testid="document-title" className="truncate font-medium">
            {normalizeDocumentTitle(record.title)}
          </span>
          {draft ? (
            <span data-testid="document-draft-badge" className="shrink-0 rounded-full bg-muted px-2 py-0.5 text-xs text-muted-foreground">
              Brouillon
            </span>
          ) : null}
        </span>
        <span className="mt-1 line-clamp-2 block text-sm text-muted-foreground">{documentExcerpt(record.htmlContent)}</span>
        <span className="mt-1 block text-xs text-muted-foreground">Modifié le {formatHistoryDate(record.updatedAt)}</span>
      </button>
      <div className="flex shrink-0 gap-1">
        <Button
          variant="ghost"
          size="icon"
          data-testid="document-copy"
          aria-label="Copier le texte"
          title={copyable ? "Copier le texte" : EMPTY_DOCUMENT_HINT}
          disabled={!copyable}
          onClick={() => void copyDocumentBody(body)}
        >
          <Icon icon="copy" />
        </Button>
        <Button
          variant="ghost"
          size="icon"
          data-testid="document-delete"
          aria-label="Supprimer"
          title="Supprimer"
          onClick={() => setConfirming(true)}
        >
          <Icon icon="trash" />
        </Button>
      </div>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title={DOCUMENTS_PAGE_TEXTS.deleteTitle}
        description={DOCUMENTS_PAGE_TEXTS.deleteText}
        confirmLabel="Supprimer"
        destructive
        onConfirm={deleteDocument}
      />
    </li>
  );
}
