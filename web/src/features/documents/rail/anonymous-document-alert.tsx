import { Button, Icon, mergeClasses } from "@/shared/ui";

export interface AnonymousDocumentAlertProps {
  onConnect: () => void;
  onDismiss: () => void;
  variant?: "toast" | "banner";
  className?: string;
}

/** Reminds an anonymous user that this document stays on this device until they sign in. */
export function AnonymousDocumentAlert({ onConnect, onDismiss, variant = "toast", className }: AnonymousDocumentAlertProps) {
  if (variant === "banner") {
    return (
      <div
        data-testid="anonymous-document-alert"
        role="status"
        className={mergeClasses("flex items-center gap-3 border-b border-gold/40 bg-gold/10 px-3 py-2", className)}
      >
        <Icon icon="fa-solid fa-cloud-arrow-up" className="text-gold" />
        <div className="min-w-0 flex-1">
          <p className="text-sm font-medium">Connectez-vous pour enregistrer ce document sur votre compte.</p>
          <p className="text-xs text-muted-foreground">La page reste éditable sur cet appareil.</p>
        </div>
        <Button size="sm" onClick={onConnect}>
          Se connecter
        </Button>
        <Button size="sm" variant="ghost" aria-label="Fermer l’alerte" onClick={onDismiss}>
          Plus tard
        </Button>
      </div>
    );
  }
  return (
    <div
      data-testid="anonymous-document-alert"
      role="status"
      className={mergeClasses(
        "absolute bottom-4 left-1/2 z-20 flex w-max max-w-[calc(100%-2rem)] -translate-x-1/2 items-center gap-3 rounded-lg border border-border bg-card px-3 py-2 shadow-lg",
        className,
      )}
    >
      <p className="text-sm">Connectez-vous pour retrouver ce document sur vos autres appareils.</p>
      <Button size="sm" onClick={onConnect}>
        Connexion
      </Button>
      <button type="button" aria-label="Fermer l’alerte" onClick={onDismiss} className="rounded p-1 text-muted-foreground hover:bg-muted">
        <Icon icon="fa-solid fa-xmark" />
      </button>
    </div>
  );
}
