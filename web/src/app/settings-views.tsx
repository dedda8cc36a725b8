// The settings page and panel with the panes the application binds to its
// features: the map and the features it reaches come in the settings' chunk,
// not in the main window's.
import type { ComponentProps } from "react";
import { SettingsPaneMapProvider } from "@/features/settings";
import { SettingsPage as FeatureSettingsPage, SettingsPanel as FeatureSettingsPanel } from "@/features/settings/lazy";
import { SETTINGS_PANE_MAP } from "./settings-panes";

export function SettingsPage() {
  return (
    <SettingsPaneMapProvider panes={SETTINGS_PANE_MAP}>
      <FeatureSettingsPage />
    </SettingsPaneMapProvider>
  );
}

export function SettingsPanel(props: ComponentProps<typeof FeatureSettingsPanel>) {
  return (
    <SettingsPaneMapProvider panes={SETTINGS_PANE_MAP}>
      <FeatureSettingsPanel {...props} />
    </SettingsPaneMapProvider>
  );
}
