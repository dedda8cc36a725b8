export {
  settingsStore,
  readAmbientTeleconsultation,
  setSystemAudioPermissionRequester,
  type SettingsState,
  type SettingsActions,
} from "./settings-store";
export {
  defaultSettings,
  migrateSettings,
  settingsFromStored,
  SETTINGS_STORAGE_KEY,
  SETTINGS_VERSION,
  type AppSettings,
  type DictationMode,
  type SystemAudioMode,
  type DeepTextConfirmMode,
  type AmbientWidgetVisibility,
  type UpdateStartupPolicy,
} from "./settings-model";
export {
  SHORTCUT_ACTIONS,
  DEFAULT_SHORTCUTS,
  GLOBAL_SHORTCUT_ACTIONS,
  RESERVED_ACCELERATORS,
  SHORTCUT_LABELS,
  DEVICE_BUTTONS,
  DEVICE_BUTTON_ACTIONS,
  DEFAULT_DEVICE_BUTTONS,
  isReservedAccelerator,
  isGlobalShortcutAction,
  acceleratorFromEvent,
  type ShortcutAction,
  type ShortcutMap,
  type DeviceButton,
  type DeviceButtonAction,
  type DeviceButtonMap,
  type AcceleratorKeyEvent,
} from "./shortcuts";
export {
  OVERLAY_POSITIONS,
  POSITION_LABELS,
  DEFAULT_OVERLAY_POSITION,
  DEFAULT_AMBIENT_WIDGET_POSITION,
  type OverlayPosition,
} from "./positions";
export { DICTATION_LANGUAGES, languageLabel } from "./languages";
export { shortcutFailureStore, shortcutRecorderStore } from "./shortcut-stores";
export {
  SETTINGS_GROUPS,
  SETTINGS_PANES,
  panesForSurface,
  panesInGroup,
  findPane,
  defaultPaneFor,
  groupSummary,
  type SettingsSurface,
  type SettingsGroupId,
  type SettingsPaneId,
  type SettingsPane,
  type SettingsGroup,
} from "./panes";
export { getAppInfo, getPlatform, getSettingsSurface } from "./native-info";
export { themeStore, resolveTheme, THEME_STORAGE_KEY, DARK_SCHEME_QUERY, type Theme, type ResolvedTheme } from "./theme-store";
export { SettingsPanel, type SettingsPanelProps } from "./settings-panel";
export { MobileSettings, MobileSettingsHub, MobileSettingsPane } from "./mobile-settings";
export { SettingsPage } from "./settings-page";
export { SettingsPaneContent, type SettingsPaneContentProps, type OpenAuth } from "./settings-pane-content";
export { SettingsPaneMapProvider, type SettingsPaneMap, type SettingsPaneProps } from "./panes/pane-map";
export { ShortcutsPane, AppearancePane, LanguagePane, SoundsPane, RESERVED_SYSTEM_COMBOS, type AppearancePaneProps } from "./panes/general-panes";
export {
  MicrophonePane,
  OverlayPane,
  DockPane,
  PositionGrid,
  POSITION_GRID,
  type MicrophonePaneProps,
  type MicrophoneDevices,
  type OverlayPaneProps,
  type DockPaneProps,
} from "./panes/system-panes";
export { ProfilePane } from "./panes/profile-pane";
export { ShortcutRecorder, ShortcutField, type ShortcutRecorderProps, type ShortcutFieldProps } from "./shortcut-recorder";
export { SettingSwitchRow, Notice, SettingsSkeleton, type SettingSwitchRowProps, type NoticeProps } from "./settings-pieces";
export { WidgetPane, type WidgetPaneProps } from "./panes/widget-pane";
