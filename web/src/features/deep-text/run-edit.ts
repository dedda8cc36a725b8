// One voice edit: ask the assistant for anchored edits on the captured text,
// let the user confirm the preview, write exactly the previewed edits the
// text holds, and say how it went.
import { AssistantService, classifyAiFailure, type AiFailureKind, type EditInput } from "@/features/dictation";
import type { DeepTextCapture } from "./capture";
import { locateDeepTextEdit } from "./locate";
import { applyTextEdits, type ApplyEditsReport } from "./native";
import { previewedEdits } from "./preview";

export type DeepTextStatus = "applied" | "no-edits" | "cancelled" | "target-changed" | "nothing-applied" | "failed" | "empty-instruction";

export interface DeepTextResult {
  status: DeepTextStatus;
  applied: number;
  report?: ApplyEditsReport;
  edits?: EditInput[];
  failureKind?: AiFailureKind;
}

export type ConfirmEdits = (edits: EditInput[], context: { windowText: string; caret?: number }) => Promise<boolean>;

export interface RunEditOptions {
  confirm?: ConfirmEdits;
  assistant?: Pick<AssistantService, "proposeEdits">;
  apply?: (edits: EditInput[]) => Promise<ApplyEditsReport>;
  /** Told what was written, when the host reported no error. */
  learn?: (applied: EditInput[]) => void;
}

const TAG = "[tolvek:deep-text]";
let defaultAssistant: AssistantService | null = null;

/** The edits of a report that were written: not skipped, and only when the host stopped on no error. */
export function appliedEditsOf(edits: EditInput[], report: ApplyEditsReport): EditInput[] {
  if (report.error !== null) return [];
  const skipped = new Set(report.skipped.map((entry) => entry.index));
  return edits.filter((_, index) => !skipped.has(index));
}

export async function runDeepTextEdit(capture: DeepTextCapture, instruction: string, options: RunEditOptions = {}): Promise<DeepTextResult> {
  const wanted = instruction.trim();
  if (wanted === "") return { status: "empty-instruction", applied: 0 };
  try {
    const assistant = options.assistant ?? (defaultAssistant ??= new AssistantService());
    const proposal = await assistant.proposeEdits(capture.context, wanted);
    if (proposal.origin === "guard-rejected") {
      console.warn(`${TAG} modification refusée par le garde-fou de sortie`);
      return { status: "failed", applied: 0, failureKind: "refused" };
    }
    const shown = previewedEdits(proposal.edits);
    if (shown.length === 0) return { status: "no-edits", applied: 0, edits: [] };
    if (options.confirm) {
      const confirmed = await options.confirm(shown, { windowText: capture.context.window, caret: capture.context.caret });
      if (!confirmed) return { status: "cancelled", applied: 0, edits: shown };
    }
    // Only what the preview placed is sent: an edit shown as not found is never written elsewhere.
    const placed = shown.filter((edit) => locateDeepTextEdit(capture.context.window, edit, capture.context.caret) !== null);
    if (placed.length === 0) return { status: "nothing-applied", applied: 0, edits: shown };
    const report = await (options.apply ?? applyTextEdits)(placed);
    const total = Math.max(report.total, shown.length);
    if (report.applied > 0) {
      options.learn?.(appliedEditsOf(placed, report));
      return { status: "applied", applied: report.applied, report: { ...report, total }, edits: placed };
    }
    if (report.skipped.some((entry) => entry.reason === "TARGET_CHANGED")) return { status: "target-changed", applied: 0, report, edits: placed };
    if (report.error) return { status: "failed", applied: 0, report, edits: placed, failureKind: classifyAiFailure(report.error) };
    return { status: "nothing-applied", applied: 0, report, edits: placed };
  } catch (error) {
    const kind = classifyAiFailure(error);
    console.warn(`${TAG} cycle de modification échoué`, kind, error);
    return { status: "failed", applied: 0, failureKind: kind };
  }
}
