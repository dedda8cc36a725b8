import { useId } from "react";
import { ACTIVITY_KIND_LABELS, type DocumentActivityItem } from "@/features/dictation";
import type { RecordMode } from "@/shared/model";
import { Icon, mergeClasses } from "@/shared/ui";
import { ActivityAudio } from "./activity-audio";

export interface ActivityRailProps {
  activities: readonly DocumentActivityItem[];
  emptyText?: string;
  onReplay?: (item: DocumentActivityItem) => void;
  className?: string;
}

export const DEFAULT_ACTIVITY_EMPTY_TEXT = "Les dictées de cette note apparaîtront ici. Vous pourrez les rejouer.";

const KIND_ICONS: Record<RecordMode, string> = {
  voice_dictation: "fa-solid fa-microphone",
  assistant: "fa-solid fa-wand-magic-sparkles",
  ambient_transcription: "fa-solid fa-stethoscope",
};

const TIME_FORMAT = new Intl.DateTimeFormat("fr-FR", { hour: "2-digit", minute: "2-digit" });

/** Hours and minutes in the French form; nothing for a date that cannot be read. */
export function activityTime(createdAt: string): string {
  const time = Date.parse(createdAt);
  return Number.isNaN(time) ? "" : TIME_FORMAT.format(time);
}

function ActivityItem({ item, onReplay }: { item: DocumentActivityItem; onReplay?: (item: DocumentActivityItem) => void }) {
  const live = item.status === "live";
  return (
    <li
      data-testid="activity-item"
      data-status={item.status}
      className={mergeClasses(
        "group flex flex-col gap-1.5 rounded-lg border bg-card p-2.5",
        live ? "border-primary shadow-sm ring-1 ring-primary/30" : "border-border",
      )}
    >
      <div className="flex items-center gap-2 text-xs">
        <Icon icon={KIND_ICONS[item.kind]} className={live ? "text-primary" : "text-muted-foreground"} />
        <span className="font-medium">
          {ACTIVITY_KIND_LABELS[item.kind]}
          {live ? " · en cours" : ""}
        </span>
        <span className="ml-auto text-muted-foreground">{live ? "À l’instant" : activityTime(item.createdAt)}</span>
      </div>
      <p className="line-clamp-2 text-sm">{item.summary}</p>
      {!live && item.historyRecordId ? <ActivityAudio recordId={item.historyRecordId} /> : null}
      {!live && onReplay ? (
        <button
          type="button"
          data-testid="replay-item"
          aria-label="Rejouer l’analyse"
          onClick={() => onReplay(item)}
          className="self-start rounded-md px-1.5 py-0.5 text-xs text-primary opacity-0 transition-opacity hover:bg-muted focus:opacity-100 group-hover:opacity-100"
        >
          <Icon icon="fa-solid fa-rotate-right" /> Rejouer
        </button>
      ) : null}
    </li>
  );
}

/** The sessions of the open document, newest first, the live one highlighted. */
export function ActivityRail({ activities, emptyText, onReplay, className }: ActivityRailProps) {
  const headingId = useId();
  return (
    <section data-testid="activity-rail" aria-labelledby={headingId} className={mergeClasses("flex min-h-0 flex-col gap-2", className)}>
      <h3 id={headingId} className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">
        Activité du document
      </h3>
      {activities.length === 0 ? (
        <div
          data-testid="activity-empty"
          className="flex flex-col items-center gap-1.5 rounded-lg border border-dashed border-border p-4 text-center"
        >
          <Icon icon="fa-solid fa-clock" className="text-muted-foreground" />
          <p className="text-sm font-medium">Aucune activité sur ce document</p>
          <p className="text-xs text-muted-foreground">{emptyText ?? DEFAULT_ACTIVITY_EMPTY_TEXT}</p>
        </div>
      ) : (
        <ul data-testid="activity-list" className="flex min-h-0 flex-col gap-2 overflow-y-auto">
          {activities.map((item) => (
            <ActivityItem key={item.id} item={item} onReplay={onReplay} />
          ))}
        </ul>
      )}
    </section>
  );
}
