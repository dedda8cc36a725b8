import { useEffect, useRef, useState } from "react";
import { authStore, isMobileBrowser } from "@/shared/session";
import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle, Icon, Label, mergeClasses, toast } from "@/shared/ui";
import { feedbackDialogStore } from "./feedback-dialog-store";
import { FEEDBACK_DIALOG_TYPES } from "./feedback-types";
import { errorText } from "@/shared/lib";
import { useFeedbackSend } from "./use-feedback-send";

export function FeedbackButton() {
  return (
    <button
      type="button"
      aria-label="Donner mon avis"
      title="Un retour à nous faire ?"
      data-testid="feedback-button"
      onClick={() => feedbackDialogStore.getState().open()}
      className={mergeClasses(
        "fixed right-5 z-40 inline-flex h-14 w-14 items-center justify-center rounded-full bg-primary text-primary-foreground shadow-lg hover:bg-primary/90",
        isMobileBrowser() ? "bottom-24" : "bottom-5",
      )}
    >
      <Icon icon="comment" className="text-xl" />
    </button>
  );
}

function failureText(error: unknown): string {
  if (errorText(error).includes("HTTP 401") && !authStore.getState().isAuthenticated) {
    return "Connectez-vous pour transmettre votre message au fondateur.";
  }
  return "Le message n'a pas pu être envoyé. Réessayez dans un instant.";
}

export function FeedbackDialog() {
  const { isOpen, step, type, opening } = feedbackDialogStore();
  const { open, selectType, backToMenu, close } = feedbackDialogStore.getState();
  const [message, setMessage] = useState("");
  const { sending, send, reset } = useFeedbackSend();
  const field = useRef<HTMLTextAreaElement>(null);
  const entry = FEEDBACK_DIALOG_TYPES.find((candidate) => candidate.type === type) ?? FEEDBACK_DIALOG_TYPES[1]!;

  // Each opening is a new form; a send of an earlier one never closes it.
  useEffect(() => {
    if (!isOpen) return;
    setMessage("");
    reset();
  }, [isOpen, opening, reset]);
  useEffect(() => {
    if (isOpen && step === "form") field.current?.focus();
  }, [isOpen, step]);

  const submit = async () => {
    const mine = opening;
    try {
      await send(type, message);
      toast({ title: "Merci pour votre retour", description: "Votre message a bien été transmis au fondateur." });
      if (feedbackDialogStore.getState().opening === mine) close();
    } catch (error) {
      toast({ title: "Envoi impossible", description: failureText(error), variant: "destructive" });
    }
  };

  return (
    <Dialog open={isOpen} onOpenChange={(next) => (next ? open() : close())}>
      <DialogContent data-testid="feedback-dialog" className="max-w-lg">
        {step === "choose" ? (
          <>
            <DialogTitle>Votre avis compte !</DialogTitle>
            <DialogDescription>Que souhaitez-vous faire ?</DialogDescription>
            <div className="grid gap-2">
              {FEEDBACK_DIALOG_TYPES.map((candidate) => (
                <button
                  key={candidate.type}
                  type="button"
                  data-testid={`feedback-type-${candidate.type}`}
                  onClick={() => selectType(candidate.type)}
                  className="flex items-center gap-3 rounded-xl border border-border p-3 text-left hover:bg-muted"
                >
                  <span className={mergeClasses("inline-flex h-10 w-10 items-center justify-center rounded-lg", candidate.tint)}>
                    <Icon icon={candidate.icon} />
                  </span>
                  <span className="grid gap-0.5">
                    <span className="text-sm font-medium">{candidate.label}</span>
                    <span className="text-xs text-muted-foreground">{candidate.hint}</span>
                  </span>
                </button>
              ))}
            </div>
          </>
        ) : (
          <>
            <DialogTitle className="flex items-center gap-2">
              <button
                type="button"
                aria-label="Retour"
                onClick={backToMenu}
                className="inline-flex h-8 w-8 items-center justify-center rounded-lg hover:bg-muted"
              >
                <Icon icon="arrow-left" />
              </button>
              {entry.label}
            </DialogTitle>
            <DialogDescription>Votre message est transmis directement au fondateur.</DialogDescription>
            <div className="grid gap-2">
              <Label htmlFor="feedback-context">{entry.field}</Label>
              <textarea
                id="feedback-context"
                ref={field}
                rows={4}
                value={message}
                placeholder={entry.placeholder}
                onChange={(event) => setMessage(event.target.value)}
                className="w-full rounded-lg border border-border bg-background p-3 text-sm"
              />
            </div>
            <DialogFooter>
              <Button variant="outline" onClick={close}>
                Annuler
              </Button>
              <Button data-testid="feedback-send" disabled={sending || message.trim() === ""} onClick={() => void submit()}>
                {sending ? "Envoi…" : "Envoyer au fondateur"}
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
