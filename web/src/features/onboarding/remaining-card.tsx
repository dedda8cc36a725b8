import { useLocation, useNavigate } from "react-router";
import { MASCOT_PICTURES } from "@/shared/assets";
import { isMobileBrowser } from "@/shared/session";
import { Icon, mergeClasses } from "@/shared/ui";
import { onboardingStore, shouldShowOnboardingRemaining } from "./onboarding-store";

/** The reminder of the two optional settings, on the home route once the guide has been closed. */
export function OnboardingRemainingCard() {
  const show = onboardingStore(shouldShowOnboardingRemaining);
  const { pathname } = useLocation();
  const navigate = useNavigate();
  if (!show || pathname !== "/") return null;
  const { hideResteThisSession, dismissReste } = onboardingStore.getState();
  const go = (path: string) => {
    hideResteThisSession();
    void navigate(path);
  };
  return (
    <aside
      data-testid="onboarding-reste"
      // Above the feedback button, and on a phone above the tab bar as well.
      className={mergeClasses(
        "fixed right-5 z-30 grid w-[300px] gap-3 rounded-2xl border border-border bg-card p-4 shadow-xl",
        isMobileBrowser() ? "bottom-44" : "bottom-24",
      )}
    >
      <div className="flex items-start gap-3">
        <img src={MASCOT_PICTURES["fenno-suivre-cut"]} alt="Fenno" className="h-12 w-12 object-contain" />
        <div className="grid flex-1 gap-0.5">
          <p className="text-xs font-semibold uppercase tracking-wide text-primary">Pour plus tard</p>
          <p className="text-sm font-semibold">Il vous reste 2 réglages</p>
          <p className="text-xs text-muted-foreground">Rien n’empêche de dicter maintenant.</p>
        </div>
        <button type="button" aria-label="Masquer cette carte" onClick={hideResteThisSession} className="rounded-md p-1 hover:bg-muted">
          <Icon icon="xmark" />
        </button>
      </div>
      <div className="grid gap-1.5">
        <button
          type="button"
          onClick={() => go("/templates")}
          className="rounded-lg border border-border px-3 py-2 text-left text-sm hover:bg-muted"
        >
          Créer un modèle de document
        </button>
        <button
          type="button"
          onClick={() => go("/shortcuts")}
          className="rounded-lg border border-border px-3 py-2 text-left text-sm hover:bg-muted"
        >
          Ajouter un raccourci texte
        </button>
        <button
          type="button"
          data-testid="onboarding-reste-dismiss"
          onClick={dismissReste}
          className="px-3 py-1 text-left text-xs text-muted-foreground hover:underline"
        >
          Ne plus afficher
        </button>
      </div>
    </aside>
  );
}
