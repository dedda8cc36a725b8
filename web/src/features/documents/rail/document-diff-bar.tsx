import { Button, Icon, mergeClasses } from "@/shared/ui";

export interface DocumentDiffBarProps {
  onConfirm: () => void;
  onCancel: () => void;
  instruction?: string | null;
  /** The phone's form: a bar across the bottom of the editor, with the instruction. */
  compact?: boolean;
  className?: string;
}

/** Keeps or cancels the rewrite proposed in the document. */
export function DocumentDiffBar({ onConfirm, onCancel, instruction, compact = false, className }: DocumentDiffBarProps) {
  const buttons = (
    <div className="flex items-center gap-2">
      <Button variant="outline" size="sm" data-testid="document-diff-cancel" onClick={onCancel}>
        <Icon icon="fa-solid fa-xmark" />
        Annuler
      </Button>
      <Button size="sm" data-testid="document-diff-confirm" onClick={onConfirm}>
        <Icon icon="fa-solid fa-check" />
        Valider
      </Button>
    </div>
  );
  return (
    <div
      role="toolbar"
      aria-label="Valider ou annuler la suggestion"
      data-testid="document-diff-bar"
      className={mergeClasses(
        compact
          ? "flex w-full flex-col gap-2 border-t border-border bg-card px-3 py-2"
          : "absolute bottom-4 left-1/2 z-20 flex w-max -translate-x-1/2 items-center gap-2 rounded-full border border-border bg-card px-3 py-1.5 shadow-lg",
        className,
      )}
    >
      {compact && instruction ? <p className="truncate text-xs text-muted-foreground">{`« ${instruction} »`}</p> : null}
      {compact ? <div className="flex justify-end">{buttons}</div> : buttons}
    </div>
  );
}
