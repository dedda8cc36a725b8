import { Button, Icon } from "@/shared/ui";
import { HistoryAudioPlayer } from "./audio-player";
import type { HistoryEntry } from "./entry";
import { audioRetentionLabel, canRetryTranscription, hasPlayableAudio } from "./kept-audio";

export interface HistoryRetryPanelProps {
  entry: HistoryEntry;
  retrying: boolean;
  retryError: string | null;
  recovered: boolean;
  onRetry: () => void;
  now?: Date | number;
  variant?: "desktop" | "phone";
}

export const RETRY_TEXTS = {
  expiredTitle: "Audio supprimé",
  expiredText:
    "L’audio a été supprimé au bout de 24 h. Relancer la transcription n’est plus possible. Dictez à nouveau, ou réécoutez la consult si vous êtes encore en salle.",
  expiredHint: "Pour récupérer le contenu : dictez à nouveau depuis l’accueil, ou réécoutez la consult si le patient est encore là.",
  keptTitle: "Audio en cache",
  failedTitle: "La relance n’a pas abouti",
  recovered: "Transcription relancée — le texte est enregistré dans l’historique.",
} as const;

/** The kept audio of one record and the way back to its text when the transcription failed. */
export function HistoryRetryPanel({
  entry,
  retrying,
  retryError,
  recovered,
  onRetry,
  now = Date.now(),
  variant = "desktop",
}: HistoryRetryPanelProps) {
  const playable = hasPlayableAudio(entry, now);
  const failed = entry.status === "failed" && !recovered;
  if (!playable && !failed && !entry.audioUrl && !entry.audioExpiresAt) return null;

  const button =
    failed || playable ? (
      <Button data-testid="hist-retry" disabled={!canRetryTranscription(entry, now) || retrying} onClick={onRetry}>
        <Icon icon="fa-solid fa-rotate-right" className={retrying ? "animate-spin" : undefined} />
        {retrying ? "Transcription…" : retryError ? "Réessayer" : "Relancer la transcription"}
      </Button>
    ) : null;
  const outcome = (
    <>
      {retryError ? (
        <div role="alert" className="rounded-lg bg-destructive/10 p-3 text-sm text-destructive">
          <p className="font-medium">{RETRY_TEXTS.failedTitle}</p>
          <p>{retryError}</p>
        </div>
      ) : null}
      {recovered ? <p className="text-sm text-success">{RETRY_TEXTS.recovered}</p> : null}
    </>
  );

  if (variant === "phone") {
    return (
      <section
        data-testid="hist-retry-sheet"
        className="sticky bottom-0 flex flex-col gap-2 rounded-t-2xl border-t border-border bg-card p-4 shadow-lg"
      >
        <HistoryAudioPlayer entry={entry} variant="full" now={now} showTtl={false} />
        {button}
        <span className="text-xs text-muted-foreground">{audioRetentionLabel(entry, now)}</span>
        {outcome}
      </section>
    );
  }

  const expired = failed && !playable;
  return (
    <section data-testid="hist-retry-panel" className="flex flex-col gap-3 rounded-xl border border-border bg-card p-4">
      <h2 className="text-sm font-semibold">{expired ? RETRY_TEXTS.expiredTitle : RETRY_TEXTS.keptTitle}</h2>
      <HistoryAudioPlayer entry={entry} variant="full" now={now} />
      {expired ? (
        <div data-testid="hist-audio-expired" className="text-sm text-muted-foreground">
          <p className="font-medium text-foreground">{RETRY_TEXTS.expiredTitle}</p>
          <p>{RETRY_TEXTS.expiredText}</p>
        </div>
      ) : null}
      {button}
      {expired ? <p className="text-xs text-muted-foreground">{RETRY_TEXTS.expiredHint}</p> : null}
      {outcome}
    </section>
  );
}
