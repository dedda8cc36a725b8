import { BrandLogo, Button, Icon } from "@/shared/ui";
import { useHubAuth } from "./use-hub-auth";
import type { HubMode } from "./urls";

export function LoginPage() {
  const { startHubFlow } = useHubAuth();
  const start = (mode: HubMode) => () => {
    startHubFlow(mode).catch(() => undefined);
  };
  return (
    <main data-testid="page-login" className="flex min-h-full flex-col items-center justify-center gap-6 p-8 text-center">
      <BrandLogo size={36} />
      <p className="text-muted-foreground">Dictée vocale médicale intelligente</p>
      <div className="flex w-full max-w-xs flex-col gap-3">
        <Button size="lg" onClick={start("login")}>
          Se connecter via Velkaro Hub
        </Button>
        <Button size="lg" variant="outline" onClick={start("register")}>
          Créer un compte
          <Icon icon="fa-arrow-up-right-from-square" />
        </Button>
      </div>
      <p className="text-xs text-muted-foreground">La connexion se fait via le portail Velkaro Hub sécurisé.</p>
    </main>
  );
}
