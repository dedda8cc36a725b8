import { useEffect, useMemo, useState, type ReactNode } from "react";
import { errorTextForUser } from "@/shared/session";
import { ConfirmDialog, toast } from "@/shared/ui";
import { copyRichText } from "./clipboard";
import type { HistoryEntry } from "./entry";
import { entryText } from "./preview";
import { useHistoryDeletion } from "./use-history-deletion";
import { useHistoryRetry } from "./use-history-retry";

const plural = (count: number, word: string) => `${word}${count > 1 ? "s" : ""}`;
export const copiedText = (count: number) => `${count} ${plural(count, "dictée")} ${plural(count, "copiée")}`;
export const deletedText = (count: number) => `${count} ${plural(count, "dictée")} ${plural(count, "supprimée")}`;
export const deleteSelectionText = (count: number) =>
  `${count} ${plural(count, "dictée")} seront définitivement ${plural(count, "supprimée")}.`;

async function copyPlain(text: string, description: string) {
  try {
    await copyRichText({ html: "", text });
    toast({ title: "Copié", description });
  } catch (error) {
    toast({ title: "Erreur", description: errorTextForUser(error, "Copie impossible"), variant: "destructive" });
  }
}

/** The texts a selection copies: records without any text give nothing. */
export function selectionTexts(entries: readonly HistoryEntry[]): string[] {
  return entries.map(entryText).filter((text) => text.trim() !== "");
}

export interface HistoryActions {
  selectionMode: boolean;
  enterSelection: () => void;
  leaveSelection: () => void;
  selected: ReadonlySet<string>;
  selectedEntries: HistoryEntry[];
  toggle: (id: string) => void;
  selectAll: () => void;
  copyOne: (entry: HistoryEntry) => void;
  copySelection: () => void;
  askDelete: (entry: HistoryEntry) => void;
  askDeleteSelection: () => void;
  deleting: boolean;
  retry: (entry: HistoryEntry) => void;
  retryingId: string | null;
  recoveredIds: ReadonlySet<string>;
  /** The deletion's confirmation dialog, to render once beside the list. */
  confirmDialog: ReactNode;
}

/**
 * What a list of history rows does with them: selection, copy, deletion after
 * a confirmation, and the retry of kept audio. `visible` is the rows on
 * screen; the selection never holds any other. `reload` runs after every
 * deletion and retry.
 */
export function useHistoryActions(visible: readonly HistoryEntry[], reload: () => void, bumpHistoryVersion?: () => void): HistoryActions {
  const { remove, removeMany, deleting } = useHistoryDeletion();
  const retryer = useHistoryRetry(bumpHistoryVersion);
  const [recoveredIds, setRecoveredIds] = useState<ReadonlySet<string>>(new Set());
  const [selectionMode, setSelectionMode] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [confirm, setConfirm] = useState<{ ids: string[]; single: boolean } | null>(null);

  useEffect(() => {
    setSelected((current) => {
      const kept = new Set([...current].filter((id) => visible.some((entry) => entry.id === id)));
      return kept.size === current.size ? current : kept;
    });
  }, [visible]);

  const selectedEntries = useMemo(() => visible.filter((entry) => selected.has(entry.id)), [visible, selected]);

  const leaveSelection = () => {
    setSelectionMode(false);
    setSelected(new Set());
  };

  const runDelete = async ({ ids, single }: { ids: string[]; single: boolean }) => {
    try {
      if (single) {
        if (!(await remove(ids[0]!))) return;
        toast({ title: "Supprimé", description: "Dictée supprimée" });
      } else {
        const count = await removeMany(ids);
        if (count === 0) return;
        toast({ title: "Supprimé", description: deletedText(count) });
        leaveSelection();
      }
      reload();
    } catch (failure) {
      toast({ title: "Erreur", description: errorTextForUser(failure, "Suppression impossible"), variant: "destructive" });
    }
  };

  const confirmDialog = (
    <ConfirmDialog
      open={confirm !== null}
      onOpenChange={(open) => (open ? undefined : setConfirm(null))}
      title={confirm?.single === false ? "Supprimer les dictées ?" : "Supprimer la dictée ?"}
      description={confirm?.single === false ? deleteSelectionText(confirm.ids.length) : "Cette dictée sera définitivement supprimée."}
      confirmLabel="Supprimer"
      destructive
      onConfirm={() => (confirm ? runDelete(confirm) : undefined)}
    />
  );

  return {
    selectionMode,
    enterSelection: () => setSelectionMode(true),
    leaveSelection,
    selected,
    selectedEntries,
    toggle: (id) =>
      setSelected((current) => {
        const next = new Set(current);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      }),
    selectAll: () => setSelected(new Set(visible.map((entry) => entry.id))),
    copyOne: (entry) => {
      const text = entryText(entry);
      if (text.trim() !== "") void copyPlain(text, "Texte copié dans le presse-papier");
    },
    copySelection: () => {
      const texts = selectionTexts(selectedEntries);
      if (texts.length > 0) void copyPlain(texts.join("\n\n"), copiedText(texts.length));
    },
    askDelete: (entry) => setConfirm({ ids: [entry.id], single: true }),
    askDeleteSelection: () => setConfirm({ ids: selectedEntries.map((entry) => entry.id), single: false }),
    deleting,
    retry: (entry) =>
      void retryer.retry(entry).then((result) => {
        if (result && result.status === "success") setRecoveredIds((ids) => new Set(ids).add(entry.id));
        reload();
      }),
    retryingId: retryer.retryingId,
    recoveredIds,
    confirmDialog,
  };
}
