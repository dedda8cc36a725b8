// The proposals dictation makes to the open document: shown in the editor as
// soon as it exists, then kept or cancelled. What the physician wrote before
// is saved first; the proposal itself is saved only once settled.
import { useCallback, useEffect, useState } from "react";
import { documentActivityStore } from "@/features/dictation";
import { renderEditsAsDiffHtml, type DocumentEditorHandle } from "@/features/editor";
import type { PendingProposals } from "./document-target";
import type { DocumentPageState } from "./page-state";
import type { useDocumentSaves } from "./use-document-saves";

/** How many display frames a proposal waits for the editor before it is given up. */
export const PROPOSAL_RENDER_FRAMES = 60;

type Saves = ReturnType<typeof useDocumentSaves>;

export function useDocumentProposals(
  page: DocumentPageState,
  liveEditor: () => DocumentEditorHandle | null,
  autosave: Saves["queue"],
  saveEditorBody: Saves["saveEditorBody"],
) {
  const [proposals, setProposals] = useState<PendingProposals | null>(null);

  const propose = useCallback(
    (next: PendingProposals) => {
      // What the physician wrote before the proposal is saved first: the proposal is not saved until kept.
      void autosave.flush();
      page.proposals = next;
      setProposals(next);
      documentActivityStore.getState().setPendingDiffs(next);
    },
    [autosave, page],
  );

  const settleProposals = useCallback(
    (keep: boolean) => {
      const editor = liveEditor();
      if (editor) {
        if (keep) editor.commitDiffs();
        else editor.rejectDiffs();
      }
      page.proposals = null;
      setProposals(null);
      documentActivityStore.getState().setPendingDiffs(null);
      saveEditorBody();
    },
    [liveEditor, page, saveEditorBody],
  );
  const confirmProposals = useCallback(() => settleProposals(true), [settleProposals]);
  const cancelProposals = useCallback(() => settleProposals(false), [settleProposals]);

  // The proposal is shown in the editor as soon as the editor exists.
  useEffect(() => {
    if (!proposals) return;
    const html = proposals.diffHtml ?? renderEditsAsDiffHtml(proposals.baselineText, proposals.edits);
    let frames = 0;
    let frame = 0;
    const show = () => {
      const editor = liveEditor();
      if (editor) {
        editor.applyHtml(html);
        return;
      }
      frames += 1;
      if (frames < PROPOSAL_RENDER_FRAMES) frame = requestAnimationFrame(show);
    };
    show();
    return () => cancelAnimationFrame(frame);
  }, [liveEditor, proposals]);

  return { proposals, propose, confirmProposals, cancelProposals };
}
