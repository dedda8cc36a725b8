// The host's three commands for text in other applications. Outside the
// desktop shell there is no host to ask, and each says so with its own marker.
import { isEffectiveEdit, type EditInput } from "@/features/dictation";
import { isDesktopApp } from "@/shared/session";
import {
  invoke,
  type ApplyEditsReport,
  type CaretWindow,
  type EditPlacement,
  type SelectionCapture,
  type ShownPassage,
  type SkippedEdit,
} from "@/shared/shell";

export type { ApplyEditsReport, CaretWindow, EditPlacement, SelectionCapture, ShownPassage, SkippedEdit };

export async function readCaretWindow(before?: number, after?: number): Promise<CaretWindow> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_READ_UNSUPPORTED_PLATFORM");
  return invoke("read_caret_window", { before, after });
}

export async function readSelectionClipboard(settleMs?: number, maxUnits?: number): Promise<SelectionCapture> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_SELECTION_UNSUPPORTED_PLATFORM");
  return invoke("read_selection_clipboard", { settleMs, maxUnits });
}

export async function applyTextEdits(edits: EditInput[], window: ShownPassage, minScore?: number): Promise<ApplyEditsReport> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_UNSUPPORTED_PLATFORM");
  const effective = edits.filter(isEffectiveEdit);
  if (effective.length === 0)
    return {
      applied: 0,
      total: 0,
      mode: "",
      target: "",
      skipped: [],
      error: null,
      uncertain: null,
      delivery: null,
      clipboardRestored: true,
    };
  return invoke("apply_text_edits", { edits: effective, minScore, window });
}

/** What the host would do with the edits on the passage, without touching anything: the preview shows exactly that. */
export async function planTextEdits(edits: EditInput[], window: ShownPassage, minScore?: number): Promise<EditPlacement[]> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_UNSUPPORTED_PLATFORM");
  return invoke("plan_text_edits", { edits, minScore, window });
}
