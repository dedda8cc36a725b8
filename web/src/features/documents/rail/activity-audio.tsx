import { HistoryAudioPlayer, useHistoryEntry } from "@/features/history";
import { Icon } from "@/shared/ui";

function AudioNote({ testId, text }: { testId: string; text: string }) {
  return (
    <p data-testid={testId} className="flex items-center gap-1.5 text-xs text-muted-foreground">
      <Icon icon="fa-solid fa-triangle-exclamation" className="text-gold" />
      {text}
    </p>
  );
}

/** The kept audio of a finished activity, from its history record. */
export function ActivityAudio({ recordId }: { recordId: string }) {
  const { entry, loading, error, errorStatus } = useHistoryEntry(recordId);
  if (error) {
    // A record the backend no longer has, or no longer shows this account, has no audio left.
    return errorStatus === 403 || errorStatus === 404 ? (
      <AudioNote testId="activity-audio-deleted" text="Audio supprimé" />
    ) : (
      <AudioNote testId="activity-audio-unavailable" text="Audio indisponible" />
    );
  }
  if (loading) {
    return (
      <div
        data-testid="activity-audio-loading"
        role="status"
        aria-label="Chargement de l’audio"
        className="h-7 w-full animate-pulse rounded-md bg-muted"
      />
    );
  }
  if (!entry) return <AudioNote testId="activity-audio-deleted" text="Audio supprimé" />;
  return (
    <div data-testid="activity-audio">
      <HistoryAudioPlayer entry={entry} variant="compact" />
    </div>
  );
}
