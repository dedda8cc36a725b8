import type { SettingsPane, SettingsSurface } from "./panes";

export type OpenAuth = (mode: "login" | "register") => void;

export interface SettingsPaneContentProps {
  pane: SettingsPane;
  surface: SettingsSurface;
  onClose?: () => void;
  onOpenAuth?: OpenAuth;
}

/**
 * The body of one settings pane. Each pane's controls arrive with the feature
 * that owns them; until then a pane says so rather than showing an empty frame.
 */
export function SettingsPaneContent({ pane }: SettingsPaneContentProps) {
  return (
    <div data-testid={`settings-pane-body-${pane.id}`} className="rounded-xl border border-dashed border-border p-6 text-sm text-muted-foreground">
      Les réglages « {pane.label} » seront bientôt disponibles ici.
    </div>
  );
}
