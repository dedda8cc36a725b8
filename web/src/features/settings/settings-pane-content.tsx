import type { SettingsPane } from "./panes";
import { useSettingsPaneMap, type OpenAuth, type SettingsPaneProps } from "./panes/pane-map";

export type { OpenAuth };

export interface SettingsPaneContentProps extends SettingsPaneProps {
  pane: SettingsPane;
}

/** The body of one settings pane, from the map the application provides. */
export function SettingsPaneContent({ pane, surface, onClose, onOpenAuth }: SettingsPaneContentProps) {
  const Pane = useSettingsPaneMap()[pane.id];
  return (
    <div data-testid={`settings-pane-body-${pane.id}`} className="grid gap-4">
      {Pane ? <Pane surface={surface} onClose={onClose} onOpenAuth={onOpenAuth} /> : null}
    </div>
  );
}
