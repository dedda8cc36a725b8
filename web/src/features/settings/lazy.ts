// The settings page and panel, loaded when first shown.
export { SettingsPage } from "./settings-page";
export { SettingsPanel } from "./settings-panel";
