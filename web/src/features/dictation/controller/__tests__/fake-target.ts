import type { EditInput } from "@/shared/lib";
import type { ActiveDocumentTarget } from "../document-target";

/** An open document page as dictation sees it: a text, and a record of what was asked of it. */
export function fakeDocumentTarget(documentId: string, text = "") {
  const calls = {
    appended: [] as string[],
    filled: [] as string[],
    observations: [] as string[],
    proposed: [] as Array<{ edits: EditInput[]; label: string }>,
    completed: [] as Array<{ summary: string; recordId?: string | null }>,
  };
  const target: ActiveDocumentTarget = {
    documentId,
    isEmpty: () => text.trim() === "",
    getPlainText: () => text,
    append: (added) => void calls.appended.push(added),
    fill: (filled) => void calls.filled.push(filled),
    insertAtCaret: () => undefined,
    setLivePartial: () => undefined,
    proposeDiffs: (edits, label) => void calls.proposed.push({ edits, label }),
    insertObservation: (observation) => void calls.observations.push(observation),
    startLiveActivity: () => "live",
    completeLiveActivity: (summary, recordId) => void calls.completed.push({ summary, recordId }),
    failLiveActivity: () => undefined,
  };
  return { target, calls };
}
