import { useEffect, useState } from "react";
import { displayNameOf } from "@/shared/lib";
import { LegacyDraftsRecovery, authStore, signOut } from "@/shared/session";
import { Avatar, Button } from "@/shared/ui";
import { SettingsSkeleton } from "../settings-pieces";
import type { SettingsPaneProps } from "./pane-map";

const ANONYMOUS_TITLES = {
  desktop: "Créez un compte pour synchroniser l’historique",
  web: "Session anonyme",
  mobile: "Créez un compte",
} as const;

const ANONYMOUS_TEXTS = {
  desktop: "Sans compte Velkaro Hub, le profil et l’historique restent locaux à ce poste. La dictée fonctionne déjà.",
  web: "Sans compte Velkaro Hub, le profil et l’historique ne sont pas disponibles dans le navigateur. La dictée fonctionne déjà.",
  mobile: "Sans compte Velkaro Hub, le profil et l’historique restent locaux à ce téléphone. La dictée fonctionne déjà.",
} as const;

export function ProfilePane({ surface, onOpenAuth }: SettingsPaneProps) {
  const signedIn = authStore((s) => s.isAuthenticated);
  const user = authStore((s) => s.user);
  const needsProfile = signedIn && !user?.firstName;
  const [loading, setLoading] = useState(needsProfile);

  useEffect(() => {
    if (!needsProfile) return;
    let live = true;
    setLoading(true);
    void authStore
      .getState()
      .fetchCurrentUser()
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
    // Once per signed-in pane: a profile without a first name stays so.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signedIn]);

  if (!signedIn) {
    return (
      <div data-testid="settings-profile-anonymous" className="grid gap-3">
        <h4 className="text-base font-semibold">{ANONYMOUS_TITLES[surface]}</h4>
        <p className="text-sm text-muted-foreground">{ANONYMOUS_TEXTS[surface]}</p>
        <div className="flex flex-wrap gap-2">
          <Button onClick={() => onOpenAuth?.("register")}>Créer un compte</Button>
          <Button variant="outline" onClick={() => onOpenAuth?.("login")}>
            {surface === "web" ? "Se connecter via Hub" : "Se connecter via Velkaro Hub"}
          </Button>
        </div>
      </div>
    );
  }
  if (loading) return <SettingsSkeleton label="Chargement du profil" />;
  return (
    <div data-testid="settings-profile" className="grid gap-4">
      <div className="flex items-center gap-3">
        <Avatar src={user?.avatar} firstName={user?.firstName} lastName={user?.lastName} email={user?.email} className="h-14 w-14" />
        <div className="grid gap-0.5">
          <p className="text-base font-semibold">{displayNameOf(user)}</p>
          <p className="text-xs text-muted-foreground">Compte Velkaro Hub</p>
        </div>
      </div>
      <div className="grid gap-1 text-sm">
        <span className="text-xs text-muted-foreground">E-mail</span>
        <span>{user?.email ?? ""}</span>
      </div>
      <LegacyDraftsRecovery />
      <Button variant="outline" className="justify-self-start" onClick={() => void signOut()}>
        Se déconnecter
      </Button>
    </div>
  );
}
