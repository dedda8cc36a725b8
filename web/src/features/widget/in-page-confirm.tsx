import { useCallback, useRef, useState, type ReactNode } from "react";
import { ConfirmDialog } from "@/shared/ui";

/**
 * A yes-or-no question in the page's own dialog: the browser's dialog would
 * take the focus from the application in use. Answers false when the dialog
 * is closed without confirming.
 */
export function useInPageConfirm(): { ask: (question: string) => Promise<boolean>; dialog: ReactNode } {
  const [question, setQuestion] = useState<string | null>(null);
  const answer = useRef<((yes: boolean) => void) | null>(null);

  const settle = (yes: boolean) => {
    answer.current?.(yes);
    answer.current = null;
  };

  const ask = useCallback((text: string) => {
    answer.current?.(false);
    setQuestion(text);
    return new Promise<boolean>((resolve) => {
      answer.current = resolve;
    });
  }, []);

  const dialog = (
    <ConfirmDialog
      open={question !== null}
      onOpenChange={(open) => {
        if (open) return;
        setQuestion(null);
        settle(false);
      }}
      title="Consultation en cours"
      description={question ?? undefined}
      confirmLabel="Abandonner"
      cancelLabel="Continuer l’écoute"
      destructive
      onConfirm={() => settle(true)}
    />
  );
  return { ask, dialog };
}
