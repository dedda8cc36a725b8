import { Icon } from "@/shared/ui";
import { EDIT_KIND_LABELS } from "./card-model";
import type { EditPreviewItem } from "./types";

const KIND_ICONS: Record<string, string> = {
  replace: "fa-solid fa-right-left",
  insert: "fa-solid fa-plus",
  delete: "fa-solid fa-minus",
};

function contextBefore(text: string, truncated: boolean): string {
  if (!text) return truncated ? "…" : "";
  return `${truncated ? "…" : ""}${text}${text.endsWith(" ") ? "" : " "}`;
}

function contextAfter(text: string, truncated: boolean): string {
  if (!text) return truncated ? "…" : "";
  return `${text.startsWith(" ") ? "" : " "}${text}${truncated ? "…" : ""}`;
}

/** The proposed edits of a voice edit, each with the text around it. */
export function OverlayDiffList({ edits }: { edits: EditPreviewItem[] }) {
  return (
    <div className="flex flex-col gap-2">
      {edits.map((edit, position) => {
        const kind = EDIT_KIND_LABELS[edit.kind] ? edit.kind : "replace";
        return (
          <div key={position} data-testid="overlay-diff-edit" className="rounded-lg border border-border p-2">
            <div className="mb-1 flex items-center gap-2 text-xs font-medium">
              <span className="flex h-5 w-5 items-center justify-center rounded-full bg-muted text-[10px]">{edit.index}</span>
              <Icon icon={KIND_ICONS[kind]!} className="text-muted-foreground" />
              <span>{EDIT_KIND_LABELS[kind]}</span>
              {edit.notFound && (
                <span data-testid="overlay-diff-not-found" className="text-destructive">
                  Passage introuvable : non appliquée
                </span>
              )}
            </div>
            <div data-testid="overlay-diff-body" className="whitespace-pre-wrap text-sm leading-relaxed">
              <span className="text-muted-foreground">{contextBefore(edit.context, edit.contextTruncated)}</span>
              {edit.segments.map((segment, index) => {
                if (segment.kind === "removed") {
                  return (
                    <span key={index} data-testid="overlay-diff-removed" className="bg-destructive/10 text-destructive line-through">
                      <b className="no-underline">−</b>
                      {segment.text}
                    </span>
                  );
                }
                if (segment.kind === "added") {
                  return (
                    <span key={index} data-testid="overlay-diff-added" className="bg-success/10 text-success underline">
                      <b>+</b>
                      {segment.text}
                    </span>
                  );
                }
                return (
                  <span key={index} className="text-muted-foreground">
                    {segment.text}
                  </span>
                );
              })}
              <span className="text-muted-foreground">{contextAfter(edit.contextAfter, edit.contextAfterTruncated)}</span>
            </div>
          </div>
        );
      })}
    </div>
  );
}
