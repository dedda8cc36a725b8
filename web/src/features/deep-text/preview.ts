// What the overlay shows of a proposal before anything is written: one item
// per edit with the text around it where the host would place it, and a short
// text summary. Edits beyond the preview are never written, and say so.
import { isEffectiveEdit, type EditInput } from "@/features/dictation";
import { diffWords } from "@/features/editor";
import type { EditPreviewItem } from "@/features/overlay";
import { truncatePreview } from "@/shared/lib";
import type { EditPlacement } from "./native";

export const PREVIEW_CONTEXT_CHARS = 180;
export const PREVIEW_EDIT_LIMIT = 12;
const SUMMARY_TEXT_CHARS = 200;

const collapse = (text: string) => text.replace(/\s+/g, " ");

/** The edits a preview shows, and so the only ones a confirmation may apply. */
export function previewedEdits(edits: EditInput[]): EditInput[] {
  return edits.filter(isEffectiveEdit).slice(0, PREVIEW_EDIT_LIMIT);
}

function kindOf(edit: EditInput): EditPreviewItem["kind"] {
  if (edit.oldText === "") return "insert";
  return edit.newText === "" ? "delete" : "replace";
}

function lastChars(text: string): { text: string; truncated: boolean } {
  const collapsed = collapse(text);
  return collapsed.length > PREVIEW_CONTEXT_CHARS
    ? { text: collapsed.slice(-PREVIEW_CONTEXT_CHARS), truncated: true }
    : { text: collapsed, truncated: false };
}

function firstChars(text: string): { text: string; truncated: boolean } {
  const collapsed = collapse(text);
  return collapsed.length > PREVIEW_CONTEXT_CHARS
    ? { text: collapsed.slice(0, PREVIEW_CONTEXT_CHARS), truncated: true }
    : { text: collapsed, truncated: false };
}

/** `placements` are the host's, by index of the previewed edits. */
export function buildEditPreview(edits: EditInput[], windowText: string, placements: readonly EditPlacement[]): EditPreviewItem[] {
  return previewedEdits(edits).map((edit, position) => {
    const placement = placements.find((p) => p.index === position);
    const range = placement && "start" in placement ? placement : null;
    const before = range ? lastChars(windowText.slice(0, range.start)) : lastChars(edit.anchorBefore);
    const after = range ? firstChars(windowText.slice(range.end)) : { text: "", truncated: false };
    return {
      index: position + 1,
      kind: kindOf(edit),
      context: before.text,
      contextTruncated: before.truncated,
      contextAfter: after.text,
      contextAfterTruncated: after.truncated,
      segments: diffWords(edit.oldText, edit.newText),
      ...(range ? {} : { notFound: true }),
    };
  });
}

const quoted = (text: string) => truncatePreview(text, SUMMARY_TEXT_CHARS);

export function summarizeEdits(edits: EditInput[]): string {
  const effective = edits.filter(isEffectiveEdit);
  if (effective.length === 0) return "Aucune modification";
  const lines = effective.slice(0, PREVIEW_EDIT_LIMIT).map((edit) => {
    if (edit.oldText === "") return `+ « ${quoted(edit.newText)} »`;
    if (edit.newText === "") return `− « ${quoted(edit.oldText)} »`;
    return `« ${quoted(edit.oldText)} » → « ${quoted(edit.newText)} »`;
  });
  const more = effective.length - PREVIEW_EDIT_LIMIT;
  if (more > 0) lines.push(`+${more} autre${more > 1 ? "s" : ""}, non appliquée${more > 1 ? "s" : ""}`);
  return lines.join("\n");
}
