// The handle through which dictation reaches the open document: set as the
// active target once the record is shown and the editor exists.
import { useEffect, useMemo } from "react";
import {
  AMBIENT_LABEL,
  documentActivityStore,
  getActiveDocumentTarget,
  requestAutoTitle,
  setActiveDocumentTarget,
} from "@/features/dictation";
import type { DocumentEditorHandle } from "@/features/editor";
import { createDocumentPageTarget, type PendingProposals } from "./document-target";
import type { DocumentPageState } from "./page-state";

export interface DictationHandleOptions {
  documentId: string;
  page: DocumentPageState;
  liveEditor: () => DocumentEditorHandle | null;
  saveEditorBody: () => void;
  propose: (next: PendingProposals) => void;
  /** The record is shown and the editor exists. */
  ready: boolean;
}

export function useDictationHandle({ documentId, page, liveEditor, saveEditorBody, propose, ready }: DictationHandleOptions) {
  const target = useMemo(
    () =>
      createDocumentPageTarget({
        documentId,
        editor: liveEditor,
        record: () => page.record,
        autosave: saveEditorBody,
        requestTitle: (phase) =>
          void requestAutoTitle({ documentId, title: page.title, bodyText: liveEditor()?.getPlainText() ?? "", phase }).catch(() => null),
        propose,
        observationLabel: AMBIENT_LABEL,
        activities: documentActivityStore.getState(),
      }),
    [documentId, liveEditor, page, propose, saveEditorBody],
  );
  useEffect(() => {
    if (!ready) return;
    setActiveDocumentTarget(target);
    return () => {
      if (getActiveDocumentTarget() === target) setActiveDocumentTarget(null);
    };
  }, [ready, target]);
}
