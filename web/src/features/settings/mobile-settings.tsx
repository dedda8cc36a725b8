import { useState } from "react";
import { authStore } from "@/shared/session";
import { BUILD_LABEL, displayNameOf } from "@/shared/lib";
import { Icon } from "@/shared/ui";
import { languageLabel } from "./languages";
import { SETTINGS_GROUPS, panesInGroup, type SettingsPane, type SettingsPaneId } from "./panes";
import { SettingsPaneContent, type OpenAuth } from "./settings-pane-content";
import { settingsStore } from "./settings-store";
import { themeStore, type Theme } from "./theme-store";

const THEME_LABELS: Record<Theme, string> = { light: "Clair", dark: "Sombre", system: "Système" };

const ROW_TINTS: Record<string, string> = {
  general: "bg-primary/10 text-primary",
  system: "bg-gold/15 text-gold",
  account: "bg-success/15 text-success",
};

function useRowValues(): Partial<Record<SettingsPaneId, string>> {
  const theme = themeStore((s) => s.theme);
  const language = settingsStore((s) => s.language);
  const sounds = settingsStore((s) => s.dictationSounds);
  const device = settingsStore((s) => s.audioInputDeviceId);
  const user = authStore((s) => s.user);
  return {
    appearance: THEME_LABELS[theme],
    language: languageLabel(language),
    sounds: sounds ? "Activés" : "Désactivés",
    microphone: device ? "Sélectionné" : "Par défaut",
    profile: displayNameOf(user) || "Non connecté",
  };
}

export function MobileSettingsHub({ onOpen }: { onOpen: (pane: SettingsPane) => void }) {
  const values = useRowValues();
  return (
    <div data-testid="settings-hub" className="grid gap-6 px-4 py-4">
      {SETTINGS_GROUPS.map((group) => {
        const panes = panesInGroup("mobile", group.id);
        if (panes.length === 0) return null;
        return (
          <section key={group.id} className="grid gap-2">
            <h2 className="px-1 text-xs font-semibold uppercase tracking-wide text-muted-foreground">{group.label}</h2>
            <div className="overflow-hidden rounded-2xl border border-border bg-card">
              {panes.map((pane) => (
                <button
                  key={pane.id}
                  type="button"
                  data-testid={`settings-hub-row-${pane.id}`}
                  onClick={() => onOpen(pane)}
                  className="flex min-h-14 w-full items-center gap-3 border-b border-border px-3 text-left last:border-b-0 hover:bg-muted"
                >
                  <span className={`inline-flex h-8 w-8 items-center justify-center rounded-lg ${ROW_TINTS[group.id]}`}>
                    <Icon icon={pane.icon} />
                  </span>
                  <span className="flex-1 text-sm font-medium">{pane.label}</span>
                  {values[pane.id] ? <span className="truncate text-sm text-muted-foreground">{values[pane.id]}</span> : null}
                  <Icon icon="chevron-right" className="text-xs text-muted-foreground" />
                </button>
              ))}
            </div>
          </section>
        );
      })}
      <p className="text-center text-xs text-muted-foreground">Velkaro Tolvek · web · {BUILD_LABEL}</p>
    </div>
  );
}

export function MobileSettingsPane({ pane, onBack, onOpenAuth }: { pane: SettingsPane; onBack: () => void; onOpenAuth?: OpenAuth }) {
  return (
    <div data-testid="settings-mobile-pane" className="grid gap-4 px-4 py-4">
      <button
        type="button"
        aria-label="Retour aux paramètres"
        onClick={onBack}
        className="inline-flex min-h-11 w-fit items-center gap-2 rounded-lg pr-3 text-sm font-medium text-primary"
      >
        <Icon icon="chevron-left" />
        Paramètres
      </button>
      <h1 className="text-2xl font-semibold">{pane.label}</h1>
      <SettingsPaneContent pane={pane} surface="mobile" onClose={onBack} onOpenAuth={onOpenAuth} />
    </div>
  );
}

export function MobileSettings({ onOpenAuth }: { onOpenAuth?: OpenAuth }) {
  const [pane, setPane] = useState<SettingsPane | null>(null);
  if (pane) return <MobileSettingsPane pane={pane} onBack={() => setPane(null)} onOpenAuth={onOpenAuth} />;
  return <MobileSettingsHub onOpen={setPane} />;
}
