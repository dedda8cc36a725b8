import { Button, Icon, mergeClasses } from "@/shared/ui";
import { useHubAuth } from "./use-hub-auth";
import type { HubMode } from "./urls";

export interface SignInPromptProps {
  variant?: "section" | "page";
}

export function SignInPrompt({ variant = "section" }: SignInPromptProps) {
  const { startHubFlow } = useHubAuth();
  const start = (mode: HubMode) => () => {
    startHubFlow(mode).catch(() => undefined);
  };
  return (
    <div
      data-testid="history-auth-prompt"
      className={mergeClasses(
        "flex flex-col items-center gap-3 text-center",
        variant === "page" ? "mx-auto max-w-md py-16" : "rounded-xl border border-border bg-card p-6",
      )}
    >
      <span className="flex h-12 w-12 items-center justify-center rounded-full bg-muted text-primary">
        <Icon icon="fa-clock-rotate-left" />
      </span>
      <h2 className="text-lg font-semibold">Retrouvez vos dictées</h2>
      <p className="text-sm text-muted-foreground">
        Créez un compte gratuit pour conserver l’historique de vos dictées et y accéder sur tous vos appareils.
      </p>
      <div className="flex flex-wrap justify-center gap-2">
        <Button data-testid="history-auth-register" onClick={start("register")}>
          Créer un compte
        </Button>
        <Button data-testid="history-auth-login" variant="outline" onClick={start("login")}>
          Se connecter
        </Button>
      </div>
    </div>
  );
}
