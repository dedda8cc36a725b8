// The host's three commands for text in other applications. Outside the
// desktop shell there is no host to ask, and each says so with its own marker.
import { isEffectiveEdit, type EditInput } from "@/features/dictation";
import { isDesktopApp } from "@/shared/session";
import { invoke } from "@/shared/shell";

export interface CaretWindow {
  windowText: string;
  caretOffset: number;
  fieldLen: number;
  mode: string;
  target: string;
}

export interface SelectionCapture {
  selectionText: string | null;
  hasSelection: boolean;
  clipboardRestored: boolean;
  mode: string;
}

export interface SkippedEdit {
  index: number;
  reason: string;
}

export interface ApplyEditsReport {
  applied: number;
  total: number;
  mode: string;
  target: string;
  skipped: SkippedEdit[];
  error: string | null;
}

export async function readCaretWindow(before?: number, after?: number): Promise<CaretWindow> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_READ_UNSUPPORTED_PLATFORM");
  return invoke<CaretWindow>("read_caret_window", { before, after });
}

export async function readSelectionClipboard(settleMs?: number, maxUnits?: number): Promise<SelectionCapture> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_SELECTION_UNSUPPORTED_PLATFORM");
  return invoke<SelectionCapture>("read_selection_clipboard", { settleMs, maxUnits });
}

export async function applyTextEdits(edits: EditInput[], minScore?: number): Promise<ApplyEditsReport> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_UNSUPPORTED_PLATFORM");
  const effective = edits.filter(isEffectiveEdit);
  if (effective.length === 0) return { applied: 0, total: 0, mode: "", target: "", skipped: [], error: null };
  return invoke<ApplyEditsReport>("apply_text_edits", { edits: effective, minScore });
}
