// What the pages that list a user's own records (dictionary entries,
// templates, text shortcuts) have in common: the search over them, the states
// before the rows, the confirmation of a deletion and the toasts of an action.
import { useState, type ReactElement, type ReactNode } from "react";
import { Button } from "./button";
import { ConfirmDialog } from "./confirm-dialog";
import { Input } from "./input";
import { mergeClasses } from "./merge-classes";
import { toast } from "./toast-store";

export interface RecordSearch {
  query: string;
  onQueryChange(query: string): void;
  placeholder: string;
  /** How many records the query kept. */
  shown: number;
  /** What the page says when the query kept none. */
  noMatch: string;
}

export interface RecordListProps {
  loading: boolean;
  error: string | null;
  reload(): void;
  /** How many records there are, before any search. */
  count: number;
  /** What the page shows while there is no record at all. */
  empty: ReactNode;
  search?: RecordSearch;
  /** The rows. */
  children: ReactNode;
}

/** The search field (once there is something to search), then the loading, failure, empty, no-match state or the rows. */
export function RecordList({ loading, error, reload, count, empty, search, children }: RecordListProps) {
  const ready = !loading && !error;
  return (
    <>
      {search && ready && count > 0 ? (
        <Input
          value={search.query}
          placeholder={search.placeholder}
          aria-label={search.placeholder}
          onChange={(event) => search.onQueryChange(event.target.value)}
        />
      ) : null}
      {loading ? (
        <p className="text-sm text-muted-foreground">Chargement…</p>
      ) : error ? (
        <div className="space-y-2">
          <p className="text-sm text-destructive">{error}</p>
          <Button variant="outline" onClick={reload}>
            Réessayer
          </Button>
        </div>
      ) : count === 0 ? (
        empty
      ) : search && search.shown === 0 ? (
        <div className="space-y-2 text-center">
          <p className="text-sm">{search.noMatch}</p>
          <Button variant="outline" onClick={() => search.onQueryChange("")}>
            Effacer la recherche
          </Button>
        </div>
      ) : (
        children
      )}
    </>
  );
}

export interface RecordListEmptyProps {
  title: string;
  description: string;
  /** An example of a record, and what the user may do next. */
  children?: ReactNode;
}

export function RecordListEmpty({ title, description, children }: RecordListEmptyProps) {
  // The two texts alone stand together; an example below them needs room.
  return (
    <div className={mergeClasses("rounded-lg border border-dashed border-border p-8 text-center", children ? "space-y-3" : null)}>
      <p className="font-medium">{title}</p>
      <p className="text-sm text-muted-foreground">{description}</p>
      {children}
    </div>
  );
}

export interface DeletionConfirmation<T> {
  /** Opens the confirmation for this record. */
  ask(target: T): void;
  /** The dialog, to be placed once in the page. */
  dialog: ReactElement;
}

/** A deletion that waits for the user's confirmation ("Supprimer", destructive); `remove` reports its own outcome. */
export function useDeletionConfirmation<T>({
  title,
  describe,
  remove,
}: {
  title: string;
  describe(target: T): string;
  remove(target: T): Promise<unknown> | void;
}): DeletionConfirmation<T> {
  const [target, setTarget] = useState<T | null>(null);
  const dialog = (
    <ConfirmDialog
      open={target !== null}
      onOpenChange={(open) => !open && setTarget(null)}
      title={title}
      description={target !== null ? describe(target) : undefined}
      confirmLabel="Supprimer"
      destructive
      onConfirm={() => {
        if (target !== null) return remove(target);
      }}
    />
  );
  return { ask: (next) => setTarget(() => next), dialog };
}

/** Runs a page action and toasts how it went; answers the action's result, or throws its failure once told. */
export async function withToasts<T>(
  action: () => Promise<T>,
  success: { title: string; description: string },
  failureText: (error: unknown) => string,
): Promise<T> {
  try {
    const result = await action();
    toast(success);
    return result;
  } catch (error) {
    toast({ variant: "destructive", title: "Erreur", description: failureText(error) });
    throw error;
  }
}
