import { useEffect, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { parseAssistantModification } from "@/shared/lib";
import { isRewriteRecordMode } from "@/shared/model";
import { isMobileBrowser, errorTextForUser } from "@/shared/session";
import { Button, ConfirmDialog, Icon, toast } from "@/shared/ui";
import { copyRichText, copySelectionAsPlainText } from "./clipboard";
import { formatHistoryDate, HISTORY_MODE_LABELS, SOURCE_DEVICE_LABELS, type HistoryEntry } from "./entry";
import { hasPlayableAudio } from "./kept-audio";
import { historyLinkFor } from "./link-storage";
import { HistoryRetryPanel } from "./retry-panel";
import { useHistoryDeletion } from "./use-history-deletion";
import { useHistoryEntry } from "./use-history-entry";
import { useHistoryRetry } from "./use-history-retry";

export const DETAIL_NOT_FOUND = "Dictée introuvable.";

/** Turning a kept dictation into a consultation observation in a new document (the dictation feature does it). */
export interface ProcessRecordAsConsultation {
  process: (entry: HistoryEntry) => Promise<void>;
  processing: boolean;
  error: string | null;
}

export interface HistoryDetailPageProps {
  bumpHistoryVersion?: () => void;
  processAsConsultation?: ProcessRecordAsConsultation;
}

async function copyText(text: string) {
  try {
    await copyRichText({ html: "", text });
    toast({ title: "Copié", description: "Texte copié dans le presse-papier" });
  } catch (error) {
    toast({ title: "Erreur", description: errorTextForUser(error, "Copie impossible"), variant: "destructive" });
  }
}

function phoneSubtitle(entry: HistoryEntry): string {
  const date = formatHistoryDate(entry.createdAt);
  if (entry.mode === "assistant") return `Assistant IA · ${date}`;
  if (entry.mode === "ambient_transcription") return `Observation ambiante · ${date}`;
  return `${date} · ${SOURCE_DEVICE_LABELS[entry.sourceDevice].label}`;
}

export function HistoryDetailPage({ bumpHistoryVersion, processAsConsultation }: HistoryDetailPageProps) {
  const { id = "" } = useParams();
  const navigate = useNavigate();
  const { entry, loading, error } = useHistoryEntry(id);
  const retry = useHistoryRetry(bumpHistoryVersion);
  const { remove } = useHistoryDeletion();
  const [confirming, setConfirming] = useState(false);
  const phone = isMobileBrowser();
  const { reset } = retry;

  useEffect(() => reset(), [id, reset]);

  const back = () => void navigate("/history");

  if (loading && !entry) return <p className="p-6 text-sm text-muted-foreground">Chargement…</p>;
  if (error || !entry) {
    return (
      <div data-testid="history-detail-error" className="flex flex-col items-center gap-3 p-8 text-center">
        <p>{error ?? DETAIL_NOT_FOUND}</p>
        <Button variant="outline" onClick={back}>
          Retour à l’historique
        </Button>
      </div>
    );
  }

  const now = Date.now();
  const labels = HISTORY_MODE_LABELS[entry.mode];
  const source = SOURCE_DEVICE_LABELS[entry.sourceDevice];
  const link = historyLinkFor(entry.id);
  const failed = entry.status === "failed" && !retry.recovered;
  const playable = hasPlayableAudio(entry, now);
  const modification = entry.mode === "assistant" ? parseAssistantModification(entry.finalText) : null;

  const onDelete = async () => {
    try {
      if (!(await remove(entry.id))) return;
      toast({ title: "Supprimé", description: "Dictée supprimée" });
      void navigate("/history", { replace: true });
    } catch (failure) {
      toast({ title: "Erreur", description: errorTextForUser(failure, "Suppression impossible"), variant: "destructive" });
    }
  };

  const panel = (
    <HistoryRetryPanel
      entry={entry}
      retrying={retry.retrying}
      retryError={retry.retryError}
      recovered={retry.recovered}
      onRetry={() => void retry.retry(entry)}
      now={now}
      variant={phone ? "phone" : "desktop"}
    />
  );

  return (
    <div data-testid="page-history-detail" className="mx-auto flex w-full max-w-3xl flex-col gap-4 p-4 md:p-6">
      {phone ? (
        <header className="flex items-center gap-2">
          <Button size="icon" variant="ghost" aria-label="Retour" onClick={back}>
            <Icon icon="fa-solid fa-arrow-left" />
          </Button>
          <div className="min-w-0 flex-1">
            <h1 className="font-semibold">{labels.page}</h1>
            <p className="text-xs text-muted-foreground">{phoneSubtitle(entry)}</p>
          </div>
          <Button size="icon" variant="ghost" aria-label="Supprimer" disabled={retry.retrying} onClick={() => setConfirming(true)}>
            <Icon icon="fa-regular fa-trash-can" />
          </Button>
        </header>
      ) : (
        <div className="flex items-center justify-between">
          <Button variant="ghost" onClick={back}>
            <Icon icon="fa-solid fa-arrow-left" />
            Historique
          </Button>
          <Button variant="ghost" data-testid="history-detail-delete" onClick={() => setConfirming(true)}>
            <Icon icon="fa-regular fa-trash-can" />
            Supprimer
          </Button>
        </div>
      )}

      <div className="flex flex-wrap items-center gap-2 text-sm text-muted-foreground">
        <Icon icon={isRewriteRecordMode(entry.mode) ? "fa-solid fa-wand-magic-sparkles" : "fa-solid fa-microphone"} />
        <span className="font-medium text-foreground">{labels.list}</span>
        <span className="inline-flex items-center gap-1">
          <Icon icon={source.icon} />
          {source.label}
        </span>
        {entry.language ? <span>{entry.language}</span> : null}
        <span>{formatHistoryDate(entry.createdAt)}</span>
        {retry.recovered ? (
          <span className="rounded-full bg-success/10 px-2 py-0.5 text-xs text-success">Texte récupéré</span>
        ) : failed ? (
          <span data-testid="hist-fail-badge" className="rounded-full bg-destructive/10 px-2 py-0.5 text-xs text-destructive">
            Transcription échouée
          </span>
        ) : entry.incomplete ? (
          <span data-testid="hist-incomplete-badge" className="rounded-full bg-destructive/10 px-2 py-0.5 text-xs text-destructive">
            Transcription incomplète : la fin peut manquer
          </span>
        ) : null}
      </div>

      {link ? (
        <Button
          variant="outline"
          className="self-start"
          data-testid="history-open-document"
          onClick={() => void navigate(`/documents/${encodeURIComponent(link.documentId)}`, { state: { from: "history" } })}
        >
          Ouvrir le document{link.documentTitle ? ` · ${link.documentTitle}` : ""}
        </Button>
      ) : null}

      {processAsConsultation &&
      !isRewriteRecordMode(entry.mode) &&
      (entry.finalText.trim() !== "" || entry.rawTranscript.trim() !== "" || playable) ? (
        <div className="flex flex-col gap-1 self-start">
          <Button
            data-testid="history-process-assistant-button"
            disabled={processAsConsultation.processing}
            onClick={() => void processAsConsultation.process(entry)}
          >
            <Icon
              icon={processAsConsultation.processing ? "spinner" : "fa-solid fa-wand-magic-sparkles"}
              spin={processAsConsultation.processing}
            />
            {processAsConsultation.processing ? "Traitement en cours…" : "Traiter en mode assistant"}
          </Button>
          {processAsConsultation.error ? (
            <p role="alert" data-testid="history-process-error" className="text-sm text-destructive">
              {processAsConsultation.error}
            </p>
          ) : null}
        </div>
      ) : null}

      {phone ? null : panel}

      {modification ? (
        <section className="flex flex-col gap-3 rounded-xl border border-border bg-card p-4">
          <h2 className="font-semibold">Modification Assistant IA</h2>
          <div>
            <h3 className="text-sm font-medium">Instruction dictée</h3>
            <p className="whitespace-pre-wrap text-sm">{modification.instruction}</p>
          </div>
          <div>
            <h3 className="text-sm font-medium">Modifications effectuées</h3>
            <p className="whitespace-pre-wrap text-sm">{modification.body}</p>
          </div>
          {entry.rawTranscript.trim() && entry.rawTranscript.trim() !== modification.instruction ? (
            <div>
              <h3 className="text-sm font-medium">Transcription brute</h3>
              <p className="whitespace-pre-wrap text-sm">{entry.rawTranscript}</p>
            </div>
          ) : null}
        </section>
      ) : (
        <>
          <section className="flex flex-col gap-2 rounded-xl border border-border bg-card p-4">
            <div className="flex items-center justify-between">
              <h2 className="font-semibold">{labels.detail}</h2>
              <Button size="sm" variant="ghost" disabled={!entry.finalText.trim()} onClick={() => void copyText(entry.finalText)}>
                <Icon icon="fa-regular fa-copy" />
                Copier
              </Button>
            </div>
            {retry.retrying ? (
              <div className="text-sm text-muted-foreground">
                <p className="font-medium">Transcription…</p>
                <p>Relance en cours. Ne fermez pas cette fiche.</p>
              </div>
            ) : entry.finalText.trim() ? (
              <p data-testid="history-detail-text" className="whitespace-pre-wrap text-sm" onCopy={copySelectionAsPlainText}>
                {entry.finalText}
              </p>
            ) : failed ? (
              <p className="text-sm text-muted-foreground">
                {playable
                  ? "Aucun texte — la transcription n’a pas abouti. L’audio est encore en cache."
                  : "Aucun texte. Audio supprimé : impossible de relancer."}
              </p>
            ) : (
              <p className="text-sm text-muted-foreground">(vide)</p>
            )}
          </section>
          <details className="rounded-xl border border-border bg-card p-4">
            <summary className="cursor-pointer font-medium">{labels.raw}</summary>
            <div className="mt-2 flex items-start gap-2">
              <p className="flex-1 whitespace-pre-wrap text-sm">{entry.rawTranscript || "(vide)"}</p>
              <Button size="sm" variant="ghost" disabled={!entry.rawTranscript.trim()} onClick={() => void copyText(entry.rawTranscript)}>
                <Icon icon="fa-regular fa-copy" />
                Copier
              </Button>
            </div>
          </details>
        </>
      )}

      {phone ? panel : null}

      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Supprimer la dictée ?"
        description="Cette dictée sera définitivement supprimée."
        confirmLabel="Supprimer"
        destructive
        onConfirm={onDelete}
      />
    </div>
  );
}
