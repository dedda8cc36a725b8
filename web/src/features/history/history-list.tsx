import { Button, Icon, mergeClasses } from "@/shared/ui";
import { HistoryAudioPlayer } from "./audio-player";
import { formatHistoryDate, HISTORY_MODE_LABELS, SOURCE_DEVICE_LABELS, type HistoryEntry } from "./entry";
import { audioRetentionLabel, canRetryTranscription, hasPlayableAudio } from "./kept-audio";
import { entryText, previewText } from "./preview";

export interface HistoryListProps {
  entries: HistoryEntry[];
  selectionMode?: boolean;
  selectedIds?: ReadonlySet<string>;
  onToggleSelect?: (id: string) => void;
  onOpen?: (entry: HistoryEntry) => void;
  onCopy?: (entry: HistoryEntry) => void;
  onDelete?: (entry: HistoryEntry) => void;
  onRetry?: (entry: HistoryEntry) => void;
  retryingId?: string | null;
  /** Records whose retry has just brought their text back. */
  recoveredIds?: ReadonlySet<string>;
  now?: Date | number;
  resolveDocument?: (entry: HistoryEntry) => { id: string; title: string } | null;
  onOpenDocument?: (documentId: string) => void;
}

function Badge({ children, tone, testId }: { children: string; tone: "fail" | "ok" | "muted"; testId?: string }) {
  return (
    <span
      data-testid={testId}
      className={mergeClasses(
        "rounded-full px-2 py-0.5 text-xs font-medium",
        tone === "fail" && "bg-destructive/10 text-destructive",
        tone === "ok" && "bg-success/10 text-success",
        tone === "muted" && "bg-muted text-muted-foreground",
      )}
    >
      {children}
    </span>
  );
}

export function HistoryList({
  entries,
  selectionMode = false,
  selectedIds = new Set<string>(),
  onToggleSelect,
  onOpen,
  onCopy,
  onDelete,
  onRetry,
  retryingId = null,
  recoveredIds = new Set<string>(),
  now = Date.now(),
  resolveDocument,
  onOpenDocument,
}: HistoryListProps) {
  return (
    <ul className="flex flex-col gap-2">
      {entries.map((entry) => {
        const failed = entry.status === "failed";
        const playable = hasPlayableAudio(entry, now);
        const text = entryText(entry);
        const preview = text.trim() ? previewText(text) : "(vide)";
        const source = SOURCE_DEVICE_LABELS[entry.sourceDevice];
        const document = resolveDocument ? resolveDocument(entry) : undefined;
        const retrying = retryingId === entry.id;
        const selected = selectedIds.has(entry.id);
        const activate = () => (selectionMode ? onToggleSelect?.(entry.id) : onOpen?.(entry));
        return (
          <li
            key={entry.id}
            data-testid={failed ? "history-item-fail" : "history-item"}
            role="button"
            tabIndex={0}
            aria-pressed={selectionMode ? selected : undefined}
            onClick={activate}
            onKeyDown={(event) => {
              if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
              event.preventDefault();
              activate();
            }}
            className={mergeClasses(
              "group flex cursor-pointer gap-3 rounded-xl border border-border bg-card p-3 hover:bg-muted/40 focus-visible:outline-2",
              failed && "border-destructive/40",
              selected && "border-primary",
            )}
          >
            {selectionMode ? (
              <input
                type="checkbox"
                aria-label="Sélectionner"
                checked={selected}
                onChange={() => onToggleSelect?.(entry.id)}
                onClick={(event) => event.stopPropagation()}
                className="mt-1"
              />
            ) : null}
            <div className="flex min-w-0 flex-1 flex-col gap-1">
              <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
                <span className="font-medium text-foreground">{HISTORY_MODE_LABELS[entry.mode].list}</span>
                <span className="inline-flex items-center gap-1">
                  <Icon icon={source.icon} />
                  {source.label}
                </span>
                <span>{formatHistoryDate(entry.createdAt)}</span>
                {recoveredIds.has(entry.id) ? (
                  <Badge tone="ok">Texte récupéré</Badge>
                ) : failed ? (
                  <Badge tone="fail" testId="hist-fail-badge">
                    {!playable && !entry.audioUrl ? "Cache expiré" : "Transcription échouée"}
                  </Badge>
                ) : entry.incomplete ? (
                  <Badge tone="fail" testId="hist-incomplete-badge">
                    Transcription incomplète
                  </Badge>
                ) : playable ? (
                  <Badge tone="muted">{audioRetentionLabel(entry, now)}</Badge>
                ) : null}
              </div>
              <p className="truncate text-sm">{preview}</p>
              {resolveDocument ? (
                document ? (
                  <button
                    type="button"
                    className="self-start text-xs text-primary hover:underline"
                    onClick={(event) => {
                      event.stopPropagation();
                      onOpenDocument?.(document.id);
                    }}
                  >
                    Ouvrir le document · {document.title}
                  </button>
                ) : (
                  <span className="text-xs text-muted-foreground">Inséré au curseur · hors application</span>
                )
              ) : null}
              {playable || (failed && (entry.audioUrl || entry.audioExpiresAt)) ? (
                <HistoryAudioPlayer entry={entry} variant="compact" now={now} showTtl={failed} />
              ) : null}
            </div>
            <div
              className={mergeClasses(
                "flex shrink-0 items-start gap-1",
                !failed && "opacity-0 group-focus-within:opacity-100 group-hover:opacity-100",
              )}
              onClick={(event) => event.stopPropagation()}
              onKeyDown={(event) => event.stopPropagation()}
            >
              {failed && onRetry && canRetryTranscription(entry, now) ? (
                <Button
                  size="icon"
                  variant="ghost"
                  data-testid="history-retry-button"
                  aria-label="Relancer la transcription"
                  title="Relancer la transcription"
                  disabled={retrying}
                  onClick={() => onRetry(entry)}
                >
                  <Icon icon="fa-solid fa-rotate-right" className={retrying ? "animate-spin" : undefined} />
                </Button>
              ) : null}
              {onCopy ? (
                <Button
                  size="icon"
                  variant="ghost"
                  data-testid="history-copy-button"
                  aria-label="Copier le texte final"
                  title="Copier le texte final"
                  disabled={!text.trim()}
                  onClick={() => onCopy(entry)}
                >
                  <Icon icon="fa-regular fa-copy" />
                </Button>
              ) : null}
              {onDelete ? (
                <Button
                  size="icon"
                  variant="ghost"
                  data-testid="history-delete-button"
                  aria-label="Supprimer"
                  title="Supprimer"
                  onClick={() => onDelete(entry)}
                >
                  <Icon icon="fa-regular fa-trash-can" />
                </Button>
              ) : null}
            </div>
          </li>
        );
      })}
    </ul>
  );
}
