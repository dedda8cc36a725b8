import { useId, useState } from "react";
import { Button, Icon, Label, mergeClasses } from "@/shared/ui";
import type { InstructionFeedback } from "../stores/ambient-store";

export interface InstructionComposerProps {
  /** Answers false to keep the text in the field (the instruction was not taken). */
  onSend: (instruction: string) => unknown;
  sending?: boolean;
  feedback?: InstructionFeedback | null;
  disabled?: boolean;
  compact?: boolean;
  onDictate?: () => void;
  dictating?: boolean;
}

const FEEDBACK_TEXT: Record<InstructionFeedback, string> = {
  accepted: "Instruction appliquée.",
  rejected: "Instruction refusée. Reformulez ou réessayez.",
};

/** Where the physician asks the assistant to change the observation. */
export function InstructionComposer({
  onSend,
  sending = false,
  feedback = null,
  disabled = false,
  compact = false,
  onDictate,
  dictating = false,
}: InstructionComposerProps) {
  const [text, setText] = useState("");
  const inputId = useId();
  const canSend = text.trim() !== "" && !sending && !dictating && !disabled;

  const send = async () => {
    if (!canSend) return;
    let answer: unknown;
    try {
      answer = await onSend(text.trim());
    } catch {
      return; // the handler reports its own failure; the text stays for another try
    }
    if (answer !== false) setText("");
  };

  return (
    <div data-testid="ambient-instruction-composer" className="flex flex-col gap-2">
      <Label htmlFor={inputId}>Modifier avec l’assistant</Label>
      <textarea
        id={inputId}
        data-testid="ambient-instruction-input"
        rows={compact ? 2 : 3}
        value={text}
        disabled={disabled}
        placeholder="Ex. : Ajoute le score de Glasgow, reformule la conclusion…"
        onChange={(event) => setText(event.target.value)}
        className="w-full resize-none rounded-lg border border-border bg-card px-3 py-2 text-sm"
      />
      {feedback ? (
        <p className={mergeClasses("text-xs", feedback === "accepted" ? "text-primary" : "text-destructive")}>{FEEDBACK_TEXT[feedback]}</p>
      ) : null}
      <div className="flex items-center gap-2">
        <Button size="sm" data-testid="ambient-send-instruction" disabled={!canSend} onClick={() => void send()}>
          {sending ? "Application…" : "Envoyer l’instruction"}
        </Button>
        {onDictate ? (
          <Button size="sm" variant="outline" data-testid="ambient-dictate-instruction" disabled={disabled || sending} onClick={onDictate}>
            <Icon icon={dictating ? "fa-solid fa-stop" : "fa-solid fa-microphone"} />
            {dictating ? "Arrêter" : "Dicter l’instruction"}
          </Button>
        ) : null}
      </div>
    </div>
  );
}
