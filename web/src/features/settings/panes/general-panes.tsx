import { Button, Icon, mergeClasses } from "@/shared/ui";
import { DICTATION_LANGUAGES, languageLabel } from "../languages";
import { settingsStore } from "../settings-store";
import { SettingSwitchRow } from "../settings-pieces";
import { ShortcutField } from "../shortcut-recorder";
import { GLOBAL_SHORTCUT_ACTIONS, type ShortcutAction } from "../shortcuts";
import { themeStore, type Theme } from "../theme-store";
import type { SettingsPaneProps } from "./pane-map";
import { ChoiceButtons, PaneIntro, PaneSection, usePlatform } from "./pane-pieces";

const GLOBAL_ROWS: readonly { action: ShortcutAction; label: string; hint: string }[] = [
  { action: "pushToTalk", label: "Push-to-talk (maintenir)", hint: "Dicter tant que la touche est enfoncée." },
  { action: "toggleDictation", label: "Dictée continue (bascule)", hint: "Démarrer ou arrêter sans maintenir." },
  { action: "switchMode", label: "Bascule Dictée / Assistant", hint: "Changer de mode sans ouvrir Tolvek." },
  { action: "toggleAmbient", label: "Consultation ambiante (bascule)", hint: "Démarrer ou arrêter l’écoute en salle." },
];

export const RESERVED_SYSTEM_COMBOS = [
  { name: "Changer de bureau virtuel", combo: "Ctrl+Alt+Flèches", note: "GNOME et Xfce. Tolvek n’écoute pas ces combinaisons." },
  { name: "Afficher le bureau", combo: "Ctrl+Alt+D", note: "Xfce — ne pas l’utiliser pour le PTT." },
  { name: "Verrouiller l’écran", combo: "Ctrl+Alt+L", note: "KDE et Xfce." },
  { name: "Terminal", combo: "Ctrl+Alt+T", note: "GNOME et Xfce." },
  { name: "Source de saisie", combo: "Super+Espace / Ctrl+Espace", note: "Méthodes de saisie du bureau — ne pas l’utiliser pour le PTT." },
  { name: "Lanceur d’applications", combo: "Alt+F1 / Alt+F2", note: "Raccourci système. Non reconfigurable ici." },
] as const;

export function ShortcutsPane() {
  return (
    <div data-testid="settings-shortcuts" className="grid gap-5">
      <div className="flex items-start justify-between gap-4">
        <PaneIntro>
          Quatre raccourcis globaux, actifs même hors de Tolvek. Cliquez une combinaison pour la modifier. Le menu reste collé : seul ce
          panneau défile.
        </PaneIntro>
        <Button variant="outline" size="sm" onClick={() => settingsStore.getState().resetShortcuts(GLOBAL_SHORTCUT_ACTIONS)}>
          Réinitialiser
        </Button>
      </div>
      <div className="grid divide-y divide-border rounded-xl border border-border px-4">
        {GLOBAL_ROWS.map((row) => (
          <div key={row.action} className="grid gap-0.5 py-2">
            <ShortcutField action={row.action} label={row.label} />
            <p className="text-xs text-muted-foreground">{row.hint}</p>
          </div>
        ))}
      </div>
      <PaneSection
        title="Combinaisons réservées (bureaux Linux : GNOME, KDE, Xfce)"
        hint="Non modifiables. Affichées pour éviter une collision au clavier."
      >
        <ul className="grid gap-2 rounded-xl bg-muted/50 p-3 text-sm">
          {RESERVED_SYSTEM_COMBOS.map((entry) => (
            <li key={entry.name} className="grid gap-0.5">
              <span className="flex justify-between gap-2">
                <span>{entry.name}</span>
                <kbd className="rounded border border-border bg-card px-1.5 text-xs">{entry.combo}</kbd>
              </span>
              <span className="text-xs text-muted-foreground">{entry.note}</span>
            </li>
          ))}
        </ul>
      </PaneSection>
    </div>
  );
}

const THEMES: { value: Theme; label: string }[] = [
  { value: "light", label: "Clair" },
  { value: "dark", label: "Sombre" },
  { value: "system", label: "Système" },
];

const APPEARANCE_INTRO = {
  web: "Choisissez l’apparence de Tolvek dans le navigateur, ou suivez le réglage de votre système.",
  mobile: "Choisissez l’apparence de Tolvek, ou suivez le réglage du téléphone. Le thème s’applique immédiatement.",
  desktop: "Choisissez l’apparence de Tolvek, ou suivez le réglage de votre système. Le thème s’applique immédiatement.",
} as const;

export interface AppearancePaneProps extends SettingsPaneProps {
  /** Replays the onboarding guide; without it the pane offers no replay. */
  onReplayGuide?: () => void;
}

export function AppearancePane({ surface, onClose, onReplayGuide }: AppearancePaneProps) {
  const theme = themeStore((s) => s.theme);
  const footer =
    theme === "system"
      ? surface === "mobile"
        ? "Système suit le mode Clair / Sombre de Safari et d’iOS. Aucun enregistrement supplémentaire."
        : "Système — appliqué"
      : "Le thème s’applique immédiatement. Aucun enregistrement supplémentaire.";
  return (
    <div data-testid="settings-appearance" className="grid gap-4">
      <PaneIntro>{APPEARANCE_INTRO[surface]}</PaneIntro>
      <ChoiceButtons label="Apparence" options={THEMES} value={theme} onChange={(value) => themeStore.getState().setTheme(value)} />
      <p className="text-xs text-muted-foreground">{footer}</p>
      {surface !== "mobile" && onReplayGuide ? (
        <Button
          variant="outline"
          className="justify-self-start"
          data-testid="settings-replay-onboarding"
          onClick={() => {
            onClose?.();
            onReplayGuide();
          }}
        >
          Revoir le guide
        </Button>
      ) : null}
    </div>
  );
}

const LANGUAGE_INTRO = {
  web: "Langue de l’interface et de la reconnaissance vocale. Français est sélectionné.",
  mobile: "Langue de l’interface. Le changement s’applique immédiatement, sans recharger la page.",
  desktop: "Langue de l’interface. Le changement s’applique immédiatement, sans redémarrage.",
} as const;

export function LanguagePane({ surface }: SettingsPaneProps) {
  const language = settingsStore((s) => s.language);
  const entries = [...DICTATION_LANGUAGES.map((entry) => entry.tag), ...(language === "en-GB" ? ["en-GB"] : [])];
  return (
    <div data-testid="settings-language" className="grid gap-4">
      <PaneIntro>{LANGUAGE_INTRO[surface]}</PaneIntro>
      <div className="grid gap-2">
        {entries.map((tag) => (
          <button
            key={tag}
            type="button"
            aria-pressed={tag === language}
            onClick={() => settingsStore.getState().setLanguage(tag)}
            className={mergeClasses(
              "flex items-center justify-between rounded-xl border p-3 text-left text-sm",
              tag === language ? "border-primary bg-primary/5 font-medium" : "border-border hover:bg-muted",
            )}
          >
            {languageLabel(tag)}
            {tag === language ? <Icon icon="check" className="text-primary" /> : null}
          </button>
        ))}
      </div>
      <p className="text-xs text-muted-foreground">{`${languageLabel(language)} — appliqué. Le changement s’applique à l’interface et aux prochaines dictées.`}</p>
    </div>
  );
}

const SOUND_LABELS = { desktop: "Activer les sons d’interface", mobile: "Sons d’interface", web: "Activer les sons" } as const;

function soundsHint(surface: SettingsPaneProps["surface"], on: boolean): string | undefined {
  if (surface === "mobile") return "Défaut : activés";
  if (!on) return undefined;
  return surface === "desktop" ? "Défaut : activés. Le réglage s’applique immédiatement." : "Les sons sont activés sur cet appareil.";
}

const SYSTEM_AUDIO_CHOICES = [
  { value: "off", label: "Ne rien faire" },
  { value: "duck", label: "Baisser le son" },
  { value: "mute", label: "Couper le son" },
] as const;

export function SoundsPane({ surface }: SettingsPaneProps) {
  const sounds = settingsStore((s) => s.dictationSounds);
  const notifications = settingsStore((s) => s.ambientNotifications);
  const systemAudioMode = settingsStore((s) => s.systemAudioMode);
  const platform = usePlatform();
  const mobile = surface === "mobile";
  const actions = settingsStore.getState();
  return (
    <div data-testid="settings-sounds" className="grid gap-3">
      <PaneIntro>
        {mobile
          ? "Un son discret au début et à la fin de la dictée, à la livraison du texte et en cas d’erreur. Le volume suit celui du téléphone."
          : "Un son discret au début et à la fin de la dictée, à la bascule de mode, à la livraison du texte et en cas d’erreur."}
      </PaneIntro>
      <SettingSwitchRow
        id="settings-dictation-sounds"
        label={SOUND_LABELS[surface]}
        hint={soundsHint(surface, sounds)}
        checked={sounds}
        onCheckedChange={actions.setDictationSounds}
      />
      <SettingSwitchRow
        id="settings-ambient-notifications"
        label={mobile ? "Consultation ambiante" : "Notifications consultation ambiante"}
        hint={mobile ? "Succès et erreurs de génération" : "Succès (observation copiée) et erreurs de génération."}
        checked={notifications}
        onCheckedChange={actions.setAmbientNotifications}
      />
      {platform === "macos" ? (
        <PaneSection
          title="Son système pendant la dictée"
          hint="Coupe ou baisse la musique et les autres sons de l’ordinateur pendant que vous dictez, puis les restaure à la fin."
        >
          <ChoiceButtons
            label="Son système pendant la dictée"
            options={SYSTEM_AUDIO_CHOICES}
            value={systemAudioMode}
            onChange={actions.setSystemAudioMode}
          />
        </PaneSection>
      ) : null}
    </div>
  );
}
