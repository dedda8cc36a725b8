export type SettingsSurface = "desktop" | "web" | "mobile";
export type SettingsGroupId = "general" | "system" | "account";
export type SettingsPaneId =
  | "shortcuts"
  | "appearance"
  | "language"
  | "sounds"
  | "updates"
  | "microphone"
  | "speechmike"
  | "overlay"
  | "widget"
  | "dock"
  | "profile"
  | "feedback";

export interface SettingsGroup {
  id: SettingsGroupId;
  label: string;
  icon: string;
}

export interface SettingsPane {
  id: SettingsPaneId;
  label: string;
  group: SettingsGroupId;
  surfaces: readonly SettingsSurface[];
  icon: string;
}

export const SETTINGS_GROUPS: readonly SettingsGroup[] = [
  { id: "general", label: "Général", icon: "sliders" },
  { id: "system", label: "Système", icon: "desktop" },
  { id: "account", label: "Compte", icon: "user" },
];

const EVERYWHERE: readonly SettingsSurface[] = ["desktop", "web", "mobile"];
const DESKTOP_ONLY: readonly SettingsSurface[] = ["desktop"];

export const SETTINGS_PANES: readonly SettingsPane[] = [
  { id: "shortcuts", label: "Raccourcis clavier", group: "general", surfaces: DESKTOP_ONLY, icon: "keyboard" },
  { id: "appearance", label: "Apparence", group: "general", surfaces: EVERYWHERE, icon: "palette" },
  { id: "language", label: "Langue", group: "general", surfaces: EVERYWHERE, icon: "language" },
  { id: "sounds", label: "Sons d’interface", group: "general", surfaces: EVERYWHERE, icon: "volume-high" },
  { id: "updates", label: "Mises à jour", group: "general", surfaces: DESKTOP_ONLY, icon: "arrows-rotate" },
  { id: "microphone", label: "Microphone", group: "system", surfaces: EVERYWHERE, icon: "microphone" },
  { id: "speechmike", label: "SpeechMike", group: "system", surfaces: ["desktop", "web"], icon: "microphone-lines" },
  { id: "overlay", label: "Overlay dictée", group: "system", surfaces: DESKTOP_ONLY, icon: "window-restore" },
  { id: "widget", label: "Widget ambiante", group: "system", surfaces: DESKTOP_ONLY, icon: "stethoscope" },
  { id: "dock", label: "Dock et démarrage", group: "system", surfaces: DESKTOP_ONLY, icon: "rocket" },
  { id: "profile", label: "Profil", group: "account", surfaces: EVERYWHERE, icon: "user" },
  { id: "feedback", label: "Feedback", group: "account", surfaces: EVERYWHERE, icon: "comment" },
];

export function panesForSurface(surface: SettingsSurface): SettingsPane[] {
  return SETTINGS_PANES.filter((pane) => pane.surfaces.includes(surface));
}

export function panesInGroup(surface: SettingsSurface, group: SettingsGroupId): SettingsPane[] {
  return panesForSurface(surface).filter((pane) => pane.group === group);
}

export function findPane(surface: SettingsSurface, id: string): SettingsPane | undefined {
  return panesForSurface(surface).find((pane) => pane.id === id);
}

export function defaultPaneFor(surface: SettingsSurface): SettingsPaneId {
  return surface === "desktop" ? "shortcuts" : "appearance";
}

export function groupSummary(surface: SettingsSurface, group: SettingsGroupId): string {
  return panesInGroup(surface, group)
    .map((pane) => pane.label)
    .join(" · ");
}

export function groupLabel(group: SettingsGroupId): string {
  return SETTINGS_GROUPS.find((g) => g.id === group)?.label ?? "";
}
