import type { OverlayPosition } from "../positions";
import { settingsStore } from "../settings-store";
import { SettingSwitchRow } from "../settings-pieces";
import type { AmbientWidgetVisibility } from "../settings-model";
import type { SettingsPaneProps } from "./pane-map";
import { ChoiceButtons, PaneIntro, PaneSection } from "./pane-pieces";
import { PositionGrid } from "./system-panes";

const VISIBILITIES = [
  {
    value: "always",
    label: "Toujours visible",
    hint: "Le widget reste always-on-top, y compris en changeant de bureau (bureaux virtuels).",
  },
  { value: "on_session", label: "Pendant l’écoute", hint: "N’apparaît qu’au démarrage d’une consultation ambiante (raccourci ou bouton)." },
] as const satisfies ReadonlyArray<{ value: AmbientWidgetVisibility; label: string; hint: string }>;

export interface WidgetPaneProps extends SettingsPaneProps {
  /** Shows the widget at the position, moving it there even when it was dragged away. */
  onShow: (position: OverlayPosition) => void;
  onHide: () => void;
  /** Moves a shown widget to the position. */
  onPositionChange: (position: OverlayPosition) => void;
}

/** The consultation widget: when it shows, where it sits, how it behaves. */
export function WidgetPane({ onShow, onHide, onPositionChange }: WidgetPaneProps) {
  const visibility = settingsStore((s) => s.ambientWidgetVisibility);
  const position = settingsStore((s) => s.ambientWidgetPosition);
  const movable = settingsStore((s) => s.ambientWidgetMovable);
  const blur = settingsStore((s) => s.ambientWidgetBlurUnfocused);
  const teleconsult = settingsStore((s) => s.ambientTeleconsultation);
  const actions = settingsStore.getState();
  return (
    <div data-testid="ambient-widget-settings" className="grid gap-5">
      <div className="grid gap-1">
        <h3 className="text-base font-semibold">Widget consultation ambiante</h3>
        <PaneIntro>
          Petite fenêtre always-on-top pour piloter l’écoute pendant une consultation (distincte de la carte de dictée).
        </PaneIntro>
      </div>
      <PaneSection title="Affichage">
        <ChoiceButtons
          label="Affichage"
          options={VISIBILITIES}
          value={visibility}
          onChange={(next) => {
            actions.setAmbientWidgetVisibility(next);
            if (next === "always") onShow(position);
            else onHide();
          }}
        />
      </PaneSection>
      <PaneSection
        title="Position de base"
        hint="Emplacement d’ancrage du widget. Réappliquée à l’ouverture et si le déplacement est désactivé."
      >
        <PositionGrid
          label="Position de base"
          value={position}
          onChange={(next) => {
            actions.setAmbientWidgetPosition(next);
            onPositionChange(next);
            if (settingsStore.getState().ambientWidgetVisibility === "always") onShow(next);
          }}
        />
      </PaneSection>
      <div className="grid">
        <SettingSwitchRow
          label="Déplaçable"
          hint="Glisser l’en-tête pour déplacer le widget. Sinon position fixe."
          checked={movable}
          onCheckedChange={actions.setAmbientWidgetMovable}
        />
        <SettingSwitchRow
          label="Fond flouté hors focus"
          hint="Transparent + blur quand le widget n’a pas le focus. Sinon fond opaque."
          checked={blur}
          onCheckedChange={actions.setAmbientWidgetBlurUnfocused}
        />
        <SettingSwitchRow
          id="ambient-teleconsult"
          data-testid="ambient-teleconsult-switch"
          label="Téléconsultation"
          hint="Capte aussi le son de l’ordinateur (patient en visio), y compris avec un casque."
          checked={teleconsult}
          onCheckedChange={actions.setAmbientTeleconsultation}
        />
      </div>
    </div>
  );
}
