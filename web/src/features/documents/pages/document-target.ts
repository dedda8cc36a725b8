// The open document page as dictation reaches it (`ActiveDocumentTarget`):
// texts go into the editor and are saved by the page's autosave; proposals
// wait on the page for the physician to keep or cancel them.
import type { ActiveDocumentTarget, AutoTitlePhase, DocumentActivityState } from "@/features/dictation";
import { renderEditsAsDiffHtml, type DocumentEditorHandle } from "@/features/editor";
import type { EditInput } from "@/shared/lib";
import type { DocumentRecord } from "../model";
import { isDocumentBodyEmpty } from "../text";

export interface PendingProposals {
  instruction: string;
  edits: EditInput[];
  /** The plain text the edits were placed in. */
  baselineText: string;
  /** The markup to show when it is not the rendering of the edits over the baseline. */
  diffHtml?: string;
}

export type TargetEditor = Pick<
  DocumentEditorHandle,
  "getPlainText" | "getHtml" | "isEmpty" | "append" | "insertAtCaret" | "setLivePartial" | "applyPlainText"
>;

export interface DocumentTargetDeps {
  documentId: string;
  /** The editor, or null before it exists. */
  editor(): TargetEditor | null;
  /** The record as loaded or last saved. */
  record(): DocumentRecord | null;
  autosave(): void;
  requestTitle(phase: Extract<AutoTitlePhase, "append" | "fill">): void;
  propose(proposals: PendingProposals): void;
  observationLabel: string;
  activities: Pick<DocumentActivityState, "startLiveActivity" | "completeLiveActivity" | "failLiveActivity">;
}

/**
 * An observation shown as an addition after the document, paragraph by
 * paragraph, over the document's own HTML: what the physician wrote keeps its
 * formatting, and nothing of it is marked for deletion.
 */
export function observationAdditionHtml(documentHtml: string, observation: string): string {
  const added = observation
    .replace(/\r\n/g, "\n")
    .split(/\n{2,}/)
    .map((paragraph) => paragraph.trim())
    .filter((paragraph) => paragraph !== "")
    .map((paragraph) => renderEditsAsDiffHtml("", [{ anchorBefore: "", oldText: "", newText: paragraph }]))
    .join("");
  return documentHtml + added;
}

export function createDocumentPageTarget(deps: DocumentTargetDeps): ActiveDocumentTarget {
  const plainText = () => deps.editor()?.getPlainText() ?? deps.record()?.textContent ?? "";

  const target: ActiveDocumentTarget = {
    documentId: deps.documentId,
    isEmpty() {
      const editor = deps.editor();
      if (editor) return editor.isEmpty();
      const record = deps.record();
      return !record || isDocumentBodyEmpty(record.htmlContent, record.textContent);
    },
    getPlainText: plainText,
    append(text) {
      deps.editor()?.append(text);
      deps.autosave();
      deps.requestTitle("append");
    },
    fill(text) {
      deps.editor()?.applyPlainText(text);
      deps.autosave();
      deps.requestTitle("fill");
    },
    insertAtCaret(text) {
      deps.editor()?.insertAtCaret(text);
      deps.autosave();
    },
    setLivePartial(text) {
      deps.editor()?.setLivePartial(text);
    },
    proposeDiffs(edits, label) {
      deps.propose({ instruction: label, edits, baselineText: plainText() });
    },
    insertObservation(text) {
      const observation = text.trim();
      if (observation === "") return;
      if (target.isEmpty()) {
        target.fill(observation);
        return;
      }
      const baselineText = plainText();
      const editor = deps.editor();
      deps.propose({
        instruction: deps.observationLabel,
        edits: [{ anchorBefore: baselineText, oldText: "", newText: `\n\n${observation}` }],
        baselineText,
        ...(editor ? { diffHtml: observationAdditionHtml(editor.getHtml(), observation) } : {}),
      });
    },
    startLiveActivity: (kind) => deps.activities.startLiveActivity(kind),
    completeLiveActivity: (summary, recordId) => deps.activities.completeLiveActivity(summary, recordId),
    failLiveActivity: (summary) => deps.activities.failLiveActivity(summary),
  };
  return target;
}
