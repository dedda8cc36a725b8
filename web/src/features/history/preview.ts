import { parseAssistantModification } from "@/shared/lib";

export const PREVIEW_MAX = 140;

/** One line of a record's text for a list: an assistant edit reads as its instruction. */
export function previewText(text: string, max: number = PREVIEW_MAX): string {
  const edit = parseAssistantModification(text);
  const shown = edit ? (edit.instruction ? `Modif. : ${edit.instruction}` : "Modification Assistant IA") : text;
  const collapsed = shown.replace(/\s+/g, " ").trim();
  return collapsed.length > max ? `${collapsed.slice(0, max).trimEnd()}…` : collapsed;
}

/** The text a record gives when copied or previewed: the final text, else the raw transcript. */
export const entryText = (entry: { finalText: string; rawTranscript: string }) =>
  entry.finalText.trim() !== "" ? entry.finalText : entry.rawTranscript;
