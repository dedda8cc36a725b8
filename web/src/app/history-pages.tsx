import { useStore } from "zustand";
import { dictationStatusStore, useProcessRecordAsConsultation } from "@/features/dictation";
import { useNavigate } from "react-router";
import { DocumentsLibrary, useDocuments } from "@/features/documents";
import { HistoryDetailPage, HistoryPage } from "@/features/history";
import { authStore } from "@/shared/session";

// The history screens get the dictation's history counter and the documents
// list from here: the history itself sits below both features.

const bumpHistoryVersion = () => dictationStatusStore.getState().bumpHistoryVersion();

function HistoryDocuments({ search }: { search: string }) {
  const { documents, loading, error, reload } = useDocuments({ search });
  const signedIn = useStore(authStore, (state) => state.isAuthenticated);
  const navigate = useNavigate();
  return (
    <DocumentsLibrary
      documents={documents}
      loading={loading}
      error={error}
      search={search}
      anonymous={!signedIn}
      onReload={reload}
      onCreate={() => navigate("/documents/new", { state: { from: "history" } })}
      place="history"
    />
  );
}

export function HistoryRoutePage() {
  const historyVersion = useStore(dictationStatusStore, (state) => state.historyVersion);
  return (
    <HistoryPage
      historyVersion={historyVersion}
      bumpHistoryVersion={bumpHistoryVersion}
      renderDocuments={(search) => <HistoryDocuments search={search} />}
    />
  );
}

export function HistoryDetailRoutePage() {
  const processAsConsultation = useProcessRecordAsConsultation();
  return <HistoryDetailPage bumpHistoryVersion={bumpHistoryVersion} processAsConsultation={processAsConsultation} />;
}
