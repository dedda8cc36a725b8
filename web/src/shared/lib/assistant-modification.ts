// The history text of an assistant edit: the instruction and what it changed,
// readable by a person in the history and readable back by the application.
import { isEffectiveEdit, type EditInput } from "./locate-edit";

export const ASSISTANT_MODIFICATION_MARKER = "--- modification assistant ---";

const SHOWN_LENGTH = 160;

function shorten(text: string): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  return collapsed.length > SHOWN_LENGTH ? `${collapsed.slice(0, SHOWN_LENGTH).trimEnd()}…` : collapsed;
}

function describeEdit(edit: EditInput): string {
  if (edit.oldText === "") return `+ « ${shorten(edit.newText)} »`;
  if (edit.newText === "") return `\u2212 « ${shorten(edit.oldText)} »`;
  return `« ${shorten(edit.oldText)} » → « ${shorten(edit.newText)} »`;
}

export function formatAssistantModification(instruction: string, edits: EditInput[]): string {
  const effective = edits.filter(isEffectiveEdit);
  const lines = effective.length > 0 ? effective.map((edit) => `• ${describeEdit(edit)}`) : ["• (aucune)"];
  return [ASSISTANT_MODIFICATION_MARKER, `Instruction : ${instruction.trim()}`, "", "Modifications :", ...lines].join("\n");
}

// The instruction ends at a blank line or where a new capitalised line begins.
const INSTRUCTION_LINE = /^Instruction *: *([\s\S]*?)(?:\n[ \t]*\n|\n(?=[A-ZÀ-Ü])|$)/;

export function parseAssistantModification(text: string): { instruction: string; body: string } | null {
  const trimmed = text.trim();
  if (!trimmed.startsWith(ASSISTANT_MODIFICATION_MARKER)) return null;
  const rest = trimmed.slice(ASSISTANT_MODIFICATION_MARKER.length).trim();
  const match = INSTRUCTION_LINE.exec(rest);
  if (!match) return { instruction: "", body: rest };
  return { instruction: match[1]!.trim(), body: rest.slice(match[0].length).trim() };
}
