// One voice edit: ask the assistant for anchored edits on the captured text,
// ask the host where it would place them, let the user confirm that preview,
// write exactly the previewed edits the host placed, and say how it went.
import { AssistantService, classifyAiFailure, isEffectiveEdit, type AiFailureKind, type EditInput } from "@/features/dictation";
import type { DeepTextCapture } from "./capture";
import { applyTextEdits, planTextEdits, type ApplyEditsReport, type EditPlacement, type ShownPassage } from "./native";
import { previewedEdits } from "./preview";

export type DeepTextStatus =
  "applied" | "uncertain" | "no-edits" | "cancelled" | "target-changed" | "nothing-applied" | "failed" | "empty-instruction";

export interface DeepTextResult {
  status: DeepTextStatus;
  applied: number;
  report?: ApplyEditsReport;
  edits?: EditInput[];
  failureKind?: AiFailureKind;
  /** Proposed edits that were not written: skipped, beyond the preview, not placed, or not reached. */
  notApplied?: number;
  /** For "uncertain": the edit the field may or may not hold. */
  uncertainEdit?: EditInput;
}

export interface ConfirmContext {
  windowText: string;
  caret?: number;
  /** Where the host would place each previewed edit, by index. */
  placements: EditPlacement[];
}

/** Asked with every effective proposal; the preview shows the first ones and counts the rest as not applied. */
export type ConfirmEdits = (edits: EditInput[], context: ConfirmContext) => Promise<boolean>;

export interface RunEditOptions {
  confirm?: ConfirmEdits;
  assistant?: Pick<AssistantService, "proposeEdits">;
  plan?: (edits: EditInput[], window: ShownPassage) => Promise<EditPlacement[]>;
  apply?: (edits: EditInput[], window: ShownPassage) => Promise<ApplyEditsReport>;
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

const isPlaced = (placement: EditPlacement | undefined): boolean => placement !== undefined && "start" in placement;

export async function runDeepTextEdit(
  capture: DeepTextCapture,
  instruction: string,
  options: RunEditOptions = {},
): Promise<DeepTextResult> {
  const wanted = instruction.trim();
  if (wanted === "") return { status: "empty-instruction", applied: 0 };
  try {
    const assistant = options.assistant ?? (defaultAssistant ??= new AssistantService());
    const proposal = await assistant.proposeEdits(capture.context, wanted);
    if (proposal.origin === "guard-rejected") {
      console.warn(`${TAG} modification refusée par le garde-fou de sortie`);
      return { status: "failed", applied: 0, failureKind: "refused" };
    }
    const proposed = proposal.edits.filter(isEffectiveEdit);
    const shown = previewedEdits(proposed);
    if (shown.length === 0) return { status: "no-edits", applied: 0, edits: [] };
    const window: ShownPassage = { text: capture.context.window, caretOffset: capture.context.caret ?? 0 };
    // The host's own placing, on the captured passage: the preview shows what it will do.
    const placements = await (options.plan ?? planTextEdits)(shown, window);
    if (options.confirm) {
      const confirmed = await options.confirm(proposed, { windowText: capture.context.window, caret: capture.context.caret, placements });
      if (!confirmed) return { status: "cancelled", applied: 0, edits: shown };
    }
    // Only what the preview placed is sent: an edit shown as not found is never written elsewhere.
    const placed = shown.filter((_, index) => isPlaced(placements.find((p) => p.index === index)));
    const notApplied = (report?: ApplyEditsReport) => proposed.length - (report?.applied ?? 0);
    if (placed.length === 0) return { status: "nothing-applied", applied: 0, edits: shown, notApplied: notApplied() };
    const report = await (options.apply ?? applyTextEdits)(placed, window);
    const counted = { report: { ...report, total: proposed.length }, edits: placed, notApplied: notApplied(report) };
    if (report.uncertain !== null && report.uncertain !== undefined) {
      // The keys went out and the host did not see their result: only the user can tell.
      return { status: "uncertain", applied: report.applied, ...counted, uncertainEdit: placed[report.uncertain] };
    }
    if (report.applied > 0) {
      options.learn?.(appliedEditsOf(placed, report));
      return { status: "applied", applied: report.applied, ...counted };
    }
    if (report.skipped.some((entry) => entry.reason === "TARGET_CHANGED")) return { status: "target-changed", applied: 0, ...counted };
    if (report.error) return { status: "failed", applied: 0, ...counted, failureKind: classifyAiFailure(report.error) };
    return { status: "nothing-applied", applied: 0, ...counted };
  } catch (error) {
    const kind = classifyAiFailure(error);
    console.warn(`${TAG} cycle de modification échoué`, kind, error);
    return { status: "failed", applied: 0, failureKind: kind };
  }
}
