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
  /** The edit whose keys went out without its result showing: the field may hold it or not. */
  uncertain: number | null;
}

/** The passage of the field a preview was made from: the host places the edits in it and nowhere else. */
export interface ShownPassage {
  text: string;
  /** UTF-16 offset of the caret in the text; 0 for a selection. */
  caretOffset: number;
}

/** Where the host would place one edit of a request, by its index: a range of the passage (UTF-16), or why not. */
export type EditPlacement = { index: number; start: number; end: number } | { index: number; reason: string };

export async function readCaretWindow(before?: number, after?: number): Promise<CaretWindow> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_READ_UNSUPPORTED_PLATFORM");
  return invoke<CaretWindow>("read_caret_window", { before, after });
}

export async function readSelectionClipboard(settleMs?: number, maxUnits?: number): Promise<SelectionCapture> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_SELECTION_UNSUPPORTED_PLATFORM");
  return invoke<SelectionCapture>("read_selection_clipboard", { settleMs, maxUnits });
}

export async function applyTextEdits(edits: EditInput[], window: ShownPassage, minScore?: number): Promise<ApplyEditsReport> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_UNSUPPORTED_PLATFORM");
  const effective = edits.filter(isEffectiveEdit);
  if (effective.length === 0) return { applied: 0, total: 0, mode: "", target: "", skipped: [], error: null, uncertain: null };
  return invoke<ApplyEditsReport>("apply_text_edits", { edits: effective, minScore, window });
}

/** What the host would do with the edits on the passage, without touching anything: the preview shows exactly that. */
export async function planTextEdits(edits: EditInput[], window: ShownPassage, minScore?: number): Promise<EditPlacement[]> {
  if (!isDesktopApp()) throw new Error("DEEP_TEXT_UNSUPPORTED_PLATFORM");
  return invoke<EditPlacement[]>("plan_text_edits", { edits, minScore, window });
}
