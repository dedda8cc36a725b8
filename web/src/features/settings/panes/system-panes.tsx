import { useState, type ComponentType } from "react";
import { enableAutostart, disableAutostart } from "@/shared/shell";
import { errorText } from "@/shared/lib";
import { isDesktopApp } from "@/shared/session";
import { Button, mergeClasses, toast } from "@/shared/ui";
import { POSITION_LABELS, type OverlayPosition } from "../positions";
import { settingsStore } from "../settings-store";
import { Notice, SettingSwitchRow, SettingsSkeleton } from "../settings-pieces";
import type { DeepTextConfirmMode } from "../settings-model";
import type { SettingsPaneProps } from "./pane-map";
import { ChoiceButtons, PaneIntro, PaneSection, usePlatform } from "./pane-pieces";

export interface MicrophoneDevices {
  devices: readonly { deviceId: string; label: string }[];
  error: string | null;
  denied: boolean;
  loading: boolean;
  retry(): void;
}

const MIC_HINTS = {
  web: "Le navigateur n’expose souvent qu’une entrée par défaut. La liste s’enrichit après autorisation du micro.",
  mobile:
    "Le micro du téléphone, un casque Bluetooth ou une autre entrée. Utilisé pour la dictée, l’assistant et la consultation ambiante.",
  desktop: "Le micro utilisé pour la dictée, l’assistant et la consultation ambiante.",
} as const;

// The host answers "linux" on this desktop; the other systems' text is kept
// for the platforms that name themselves.
function refusedText(surface: SettingsPaneProps["surface"], platform: string): string {
  if (surface === "desktop" && (platform === "macos" || platform === "windows")) {
    return "macOS ou Windows bloque le micro pour Velkaro Tolvek. Autorisez-le dans les réglages système, puis revenez ici pour choisir le périphérique.";
  }
  if (surface === "desktop") {
    return "Le serveur de son du système (PulseAudio ou PipeWire) ou la permission micro de l’application bloque le micro pour Velkaro Tolvek. Vérifiez que le micro est branché et autorisé dans les réglages du son, puis réessayez.";
  }
  if (surface === "web") return "Le navigateur a bloqué le micro. Autorisez-le dans les réglages du site, puis réessayez.";
  const host = typeof location === "undefined" ? "" : location.host;
  return `Safari bloque le micro pour ${host}. Autorisez-le dans Réglages iOS → Safari → Microphone, puis réessayez.`;
}

export interface MicrophonePaneProps extends SettingsPaneProps {
  microphones: MicrophoneDevices;
}

// No button opens the system's privacy settings here: this desktop has no
// such page to open, and the shell's opener refuses those addresses.
export function MicrophonePane({ surface, microphones }: MicrophonePaneProps) {
  const deviceId = settingsStore((s) => s.audioInputDeviceId);
  const teleconsultation = settingsStore((s) => s.ambientTeleconsultation);
  const { devices, error, denied, loading, retry } = microphones;
  const platform = usePlatform();
  if (loading && devices.length === 0 && !denied) return <SettingsSkeleton label="Chargement du réglage Microphone" />;
  return (
    <div data-testid="settings-microphone" className="grid gap-4">
      {denied ? (
        <Notice variant="danger" title="Accès au microphone refusé">
          {refusedText(surface, platform)}
        </Notice>
      ) : null}
      <PaneSection title="Périphérique d’entrée" hint={MIC_HINTS[surface]}>
        <select
          id="settings-mic-in"
          aria-label="Microphone d’entrée"
          disabled={denied}
          value={deviceId ?? ""}
          onChange={(event) => settingsStore.getState().setAudioInputDevice(event.target.value || null)}
          className="h-10 rounded-lg border border-border bg-background px-3 text-sm"
        >
          <option value="">{denied ? "Indisponible — permission refusée" : "Microphone par défaut"}</option>
          {devices.map((device) => (
            <option key={device.deviceId} value={device.deviceId}>
              {device.label || `Microphone ${device.deviceId.slice(0, 8)}`}
            </option>
          ))}
        </select>
        {error && !denied ? <p className="text-xs text-destructive">{error}</p> : null}
      </PaneSection>
      {surface === "mobile" ? (
        <p className="flex justify-between text-sm">
          <span>Autorisation Safari</span>
          <span>{denied ? "Refusée" : "Autorisé"}</span>
        </p>
      ) : null}
      {surface === "web" ? (
        <SettingSwitchRow
          id="settings-teleconsult-web"
          label="Téléconsultation"
          hint="Capte aussi le son de l’ordinateur (patient en visio), y compris avec un casque. Dans le navigateur, un partage d’écran avec audio sera demandé."
          checked={teleconsultation}
          onCheckedChange={(on) => void settingsStore.getState().setAmbientTeleconsultation(on)}
        />
      ) : null}
      {denied && surface === "desktop" ? (
        <Button variant="outline" className="justify-self-start" onClick={retry}>
          Réessayer
        </Button>
      ) : null}
      <p className="text-xs text-muted-foreground">
        {surface === "mobile"
          ? "Compatible micro intégré, Lightning et Bluetooth. SpeechMike n’est pas disponible sur le web."
          : "Compatible Philips SpeechMike et tout microphone USB ou Bluetooth. Le mapping des boutons se règle dans SpeechMike."}
      </p>
    </div>
  );
}

/** The grid's order: top row, middle row around an empty centre, bottom row. */
export const POSITION_GRID: readonly (OverlayPosition | null)[] = [
  "top-left",
  "top-center",
  "top-right",
  "center-left",
  null,
  "center-right",
  "bottom-left",
  "bottom-center",
  "bottom-right",
];

export function PositionGrid({
  label,
  value,
  onChange,
}: {
  label: string;
  value: OverlayPosition;
  onChange: (position: OverlayPosition) => void;
}) {
  return (
    <div className="grid gap-2">
      <div role="radiogroup" aria-label={label} className="grid w-fit grid-cols-3 gap-1.5 rounded-xl border border-border p-2">
        {POSITION_GRID.map((position, index) =>
          position ? (
            <button
              key={position}
              type="button"
              role="radio"
              aria-checked={position === value}
              title={POSITION_LABELS[position]}
              aria-label={POSITION_LABELS[position]}
              onClick={() => onChange(position)}
              className={mergeClasses(
                "h-9 w-9 rounded-lg border",
                position === value ? "border-primary bg-primary" : "border-border bg-muted hover:bg-muted/60",
              )}
            />
          ) : (
            <span key={`centre-${index}`} className="h-9 w-9" />
          ),
        )}
      </div>
      <p className="text-xs text-muted-foreground">{POSITION_LABELS[value]}</p>
    </div>
  );
}

const CONFIRM_MODES: readonly { value: DeepTextConfirmMode; label: string; hint: string }[] = [
  {
    value: "preview",
    label: "Prévisualiser",
    hint: "Affiche les modifications et attend votre confirmation (Entrée / voix) avant d’écrire.",
  },
  { value: "direct", label: "Appliquer directement", hint: "Écrit les modifications sans confirmation, dès la fin de votre instruction." },
];

export interface OverlayPaneProps extends SettingsPaneProps {
  /** Moves the overlay window at once. */
  onPositionChange: (position: OverlayPosition, adaptToDock: boolean) => void;
  /** The voice-edit diagnostics block, when its feature provides one. */
  diagnostics?: ComponentType;
}

export function OverlayPane({ onPositionChange, diagnostics: Diagnostics }: OverlayPaneProps) {
  const position = settingsStore((s) => s.overlayPosition);
  const alwaysVisible = settingsStore((s) => s.overlayAlwaysVisible);
  const adaptToDock = settingsStore((s) => s.overlayAdaptToDock);
  const confirmMode = settingsStore((s) => s.deepTextConfirmMode);
  const platform = usePlatform();
  const actions = settingsStore.getState();
  return (
    <div data-testid="settings-overlay" className="grid gap-5">
      <PaneSection title="Position de la carte de dictée" hint="Emplacement de la petite carte affichée à l'écran pendant la dictée.">
        <PositionGrid
          label="Position de la carte de dictée"
          value={position}
          onChange={(next) => {
            actions.setOverlayPosition(next);
            onPositionChange(next, adaptToDock);
          }}
        />
      </PaneSection>
      <div className="grid">
        <SettingSwitchRow
          label="Afficher la carte en permanence"
          hint="Sinon, la carte n’apparaît que pendant la dictée."
          checked={alwaysVisible}
          onCheckedChange={actions.setOverlayAlwaysVisible}
        />
        {platform === "macos" ? (
          <SettingSwitchRow
            label="S’adapter au Dock"
            hint="Positionne la carte au-dessus du Dock (ou au ras de l’écran s’il est masqué)."
            checked={adaptToDock}
            onCheckedChange={actions.setOverlayAdaptToDock}
          />
        ) : null}
      </div>
      <p className="rounded-xl bg-muted/50 p-3 text-xs text-muted-foreground">
        L’overlay reste always-on-top pendant la dictée, y compris au-dessus de Word ou du DPI. Pour le widget de consultation ambiante,
        ouvrez Widget ambiante — les deux fenêtres ne partagent pas la même ancre.
      </p>
      <PaneSection
        title="Modification vocale (mode assistant)"
        hint="En mode assistant, hors de Tolvek : dictez un texte neuf pour l’insérer au curseur, ou une consigne pour modifier le texte déjà présent."
      >
        <ChoiceButtons
          label="Modification vocale"
          options={CONFIRM_MODES.map(({ value, label }) => ({ value, label }))}
          value={confirmMode}
          onChange={actions.setDeepTextConfirmMode}
        />
        <p className="text-xs text-muted-foreground">{CONFIRM_MODES.find((mode) => mode.value === confirmMode)?.hint}</p>
      </PaneSection>
      {Diagnostics ? <Diagnostics /> : null}
    </div>
  );
}

export interface DockPaneProps extends SettingsPaneProps {
  /** Shows or hides the dock icon (macOS). */
  onShowInDockChange?: (visible: boolean) => void;
}

/**
 * The launch-at-start-up switch shows the answer of the system: it stores
 * the new value only once the autostart entry has been written or removed,
 * and stays where it was, with a toast, when that fails.
 */
export function DockPane({ onShowInDockChange }: DockPaneProps) {
  const showInDock = settingsStore((s) => s.showInDock);
  const launchAtStartup = settingsStore((s) => s.launchAtStartup);
  const [pending, setPending] = useState<boolean | null>(null);
  const platform = usePlatform();

  const changeLaunchAtStartup = async (on: boolean) => {
    setPending(on);
    try {
      if (isDesktopApp()) await (on ? enableAutostart() : disableAutostart());
      settingsStore.getState().setLaunchAtStartup(on);
    } catch (error) {
      toast({
        title: on ? "Lancement au démarrage non activé" : "Lancement au démarrage non désactivé",
        description: errorText(error),
        variant: "destructive",
      });
    } finally {
      setPending(null);
    }
  };

  return (
    <div data-testid="settings-dock" className="grid gap-3">
      <PaneIntro>Ces options concernent uniquement l’application desktop de ce poste.</PaneIntro>
      {platform === "macos" ? (
        <SettingSwitchRow
          label="Afficher dans le Dock"
          hint="Sinon, Tolvek reste accessible depuis la barre de menus uniquement."
          checked={showInDock}
          onCheckedChange={(on) => {
            settingsStore.getState().setShowInDock(on);
            onShowInDockChange?.(on);
          }}
        />
      ) : null}
      <SettingSwitchRow
        label="Lancer au démarrage de la session"
        hint="Ouvre Velkaro Tolvek automatiquement à l’ouverture de session."
        checked={pending ?? launchAtStartup}
        disabled={pending !== null}
        onCheckedChange={(on) => void changeLaunchAtStartup(on)}
        data-testid="settings-launch-at-startup"
      />
    </div>
  );
}
