import { useState } from "react";
import { Notice, type SettingsSurface } from "@/features/settings";
import { authStore } from "@/shared/session";
import { Button, Label, mergeClasses } from "@/shared/ui";
import type { ReportType } from "./feedback-report";
import { FEEDBACK_TYPES } from "./feedback-types";
import { useFeedbackSend } from "./use-feedback-send";

export interface FeedbackPaneProps {
  surface: SettingsSurface;
  onBack?: () => void;
}

type Outcome = "none" | "sent" | "failed";

export function FeedbackPane({ surface, onBack }: FeedbackPaneProps) {
  const mobile = surface === "mobile";
  const email = authStore((state) => state.user?.email);
  const [type, setType] = useState<ReportType>("bug");
  const [message, setMessage] = useState("");
  const [outcome, setOutcome] = useState<Outcome>("none");
  const { sending, send } = useFeedbackSend();

  const submit = async () => {
    try {
      await send(type, message);
      setOutcome("sent");
    } catch {
      setOutcome("failed");
    }
  };
  const reset = () => {
    setMessage("");
    setType("bug");
    setOutcome("none");
    if (mobile) onBack?.();
  };

  if (outcome === "sent") {
    return (
      <div data-testid="settings-feedback-ok" className="grid gap-4">
        <Notice variant="success" title="Retour envoyé">
          {email
            ? `Merci. L’équipe Velkaro a bien reçu votre message. Nous vous recontacterons sur ${email} si besoin.`
            : "Merci. L’équipe Velkaro a bien reçu votre message."}
        </Notice>
        <Button variant="outline" className="justify-self-start" onClick={reset}>
          {mobile ? "Retour aux paramètres" : "Fermer"}
        </Button>
      </div>
    );
  }

  return (
    <div data-testid="settings-feedback-form" className="grid gap-4 text-sm">
      {outcome === "failed" ? (
        <Notice variant="danger" title="Envoi impossible">
          Réseau indisponible. Vérifiez la connexion du poste, puis réessayez. Votre message n’a pas été perdu.
        </Notice>
      ) : null}
      <p className="text-muted-foreground">
        {mobile
          ? "Un bug, une idée ou une question : l’équipe Velkaro lit chaque message."
          : "Un retour arrive à l’équipe Velkaro. Indiquez le type, puis décrivez le contexte (poste, version, ce que vous attendiez). Pas de données patient."}
      </p>
      <div className="grid gap-2">
        <p className="font-semibold">Type de retour</p>
        <div className="grid gap-2 sm:grid-cols-3">
          {FEEDBACK_TYPES.map((entry) => (
            <button
              key={entry.type}
              type="button"
              aria-pressed={type === entry.type}
              onClick={() => setType(entry.type)}
              className={mergeClasses(
                "grid gap-0.5 rounded-xl border p-3 text-left",
                type === entry.type ? "border-primary bg-primary/5" : "border-border hover:bg-muted",
              )}
            >
              <span className="font-medium">{entry.label}</span>
              <span className="text-xs text-muted-foreground">{entry.hint}</span>
            </button>
          ))}
        </div>
      </div>
      <div className="grid gap-2">
        <Label htmlFor="settings-feedback-message">{mobile ? "Votre message" : "Message"}</Label>
        <textarea
          id="settings-feedback-message"
          rows={6}
          value={message}
          onChange={(event) => setMessage(event.target.value)}
          placeholder="Décrivez le contexte (poste, version, ce que vous attendiez). Pas de données patient."
          className="w-full rounded-lg border border-border bg-background p-3 text-sm"
        />
      </div>
      <Button className="justify-self-start" disabled={sending || message.trim() === ""} onClick={() => void submit()}>
        {sending ? "Envoi…" : outcome === "failed" ? "Réessayer" : "Envoyer"}
      </Button>
    </div>
  );
}
