import { z } from "zod";
import { DEFAULT_AMBIENT_WIDGET_POSITION, DEFAULT_OVERLAY_POSITION, OVERLAY_POSITIONS, type OverlayPosition } from "./positions";
import { DEFAULT_DEVICE_BUTTONS, DEFAULT_SHORTCUTS, SHORTCUT_ACTIONS, type DeviceButtonMap, type ShortcutMap } from "./shortcuts";

export type DictationMode = "dictation" | "assistant";
export type SystemAudioMode = "off" | "duck" | "mute";
export type DeepTextConfirmMode = "preview" | "direct";
export type AmbientWidgetVisibility = "always" | "on_session";
export type UpdateStartupPolicy = "prompt" | "auto";

export interface AppSettings {
  shortcuts: ShortcutMap;
  deviceButtons: DeviceButtonMap;
  mode: DictationMode;
  audioInputDeviceId: string | null;
  language: string;
  autoSave: boolean;
  minimizeToTray: boolean;
  launchAtStartup: boolean;
  overlayPosition: OverlayPosition;
  overlayAlwaysVisible: boolean;
  overlayAdaptToDock: boolean;
  showInDock: boolean;
  dictationSounds: boolean;
  systemAudioMode: SystemAudioMode;
  deepTextConfirmMode: DeepTextConfirmMode;
  ambientNotifications: boolean;
  ambientWidgetVisibility: AmbientWidgetVisibility;
  ambientWidgetPosition: OverlayPosition;
  ambientWidgetMovable: boolean;
  ambientWidgetBlurUnfocused: boolean;
  ambientTeleconsultation: boolean;
  updateStartupPolicy: UpdateStartupPolicy;
}

export const SETTINGS_STORAGE_KEY = "tolvek-settings";
export const SETTINGS_VERSION = 16;

export function defaultSettings(): AppSettings {
  return {
    shortcuts: { ...DEFAULT_SHORTCUTS },
    deviceButtons: { ...DEFAULT_DEVICE_BUTTONS },
    mode: "dictation",
    audioInputDeviceId: null,
    language: "fr-FR",
    autoSave: true,
    minimizeToTray: true,
    launchAtStartup: false,
    overlayPosition: DEFAULT_OVERLAY_POSITION,
    overlayAlwaysVisible: false,
    overlayAdaptToDock: true,
    showInDock: true,
    dictationSounds: true,
    systemAudioMode: "off",
    deepTextConfirmMode: "preview",
    ambientNotifications: true,
    ambientWidgetVisibility: "always",
    ambientWidgetPosition: DEFAULT_AMBIENT_WIDGET_POSITION,
    ambientWidgetMovable: true,
    ambientWidgetBlurUnfocused: true,
    ambientTeleconsultation: false,
    updateStartupPolicy: "prompt",
  };
}

const stringMap = z.record(z.string(), z.string());
const position = z.enum(OVERLAY_POSITIONS);

// What a stored value must look like to be used; anything else (a null, a
// number where text belongs, an unknown position) leaves the default in place.
const SETTING_SHAPES: { [K in keyof AppSettings]: z.ZodType<unknown> } = {
  shortcuts: stringMap,
  deviceButtons: stringMap,
  mode: z.enum(["dictation", "assistant"]),
  audioInputDeviceId: z.string().nullable(),
  language: z.string().min(1),
  autoSave: z.boolean(),
  minimizeToTray: z.boolean(),
  launchAtStartup: z.boolean(),
  overlayPosition: position,
  overlayAlwaysVisible: z.boolean(),
  overlayAdaptToDock: z.boolean(),
  showInDock: z.boolean(),
  dictationSounds: z.boolean(),
  systemAudioMode: z.enum(["off", "duck", "mute"]),
  deepTextConfirmMode: z.enum(["preview", "direct"]),
  ambientNotifications: z.boolean(),
  ambientWidgetVisibility: z.enum(["always", "on_session"]),
  ambientWidgetPosition: position,
  ambientWidgetMovable: z.boolean(),
  ambientWidgetBlurUnfocused: z.boolean(),
  ambientTeleconsultation: z.boolean(),
  updateStartupPolicy: z.enum(["prompt", "auto"]),
};

export const SETTING_KEYS = Object.keys(SETTING_SHAPES) as (keyof AppSettings)[];

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Lays a stored record over the defaults key by key. A stored key replaces its
 * default whole (maps included) when its value has the right shape.
 */
export function settingsFromStored(stored: unknown): AppSettings {
  const settings = defaultSettings();
  if (!isRecord(stored)) return settings;
  const target = settings as unknown as Record<string, unknown>;
  for (const key of SETTING_KEYS) {
    if (!(key in stored)) continue;
    const parsed = SETTING_SHAPES[key].safeParse(stored[key]);
    if (parsed.success) target[key] = parsed.data;
  }
  return settings;
}

/** Keys that older records may lack or hold as null; they take the default then. */
const KEYS_DEFAULTED_ON_MIGRATION = [
  "mode",
  "overlayPosition",
  "overlayAlwaysVisible",
  "overlayAdaptToDock",
  "showInDock",
  "dictationSounds",
  "systemAudioMode",
  "deepTextConfirmMode",
  "ambientNotifications",
  "ambientWidgetVisibility",
  "ambientWidgetPosition",
  "ambientWidgetMovable",
  "ambientWidgetBlurUnfocused",
  "ambientTeleconsultation",
  "updateStartupPolicy",
] as const satisfies readonly (keyof AppSettings)[];

// Defaults of older versions that collided with combinations the system or
// the desktop keeps (Ctrl+Alt+D is Xfce's "show desktop"). A record of an
// older version still holding one gets today's default; a user who picks one
// of them again keeps it, since only older records are migrated.
const RENAMED_SHORTCUTS: ReadonlyArray<{ action: keyof ShortcutMap; from: string; to: string }> = [
  { action: "switchMode", from: "Ctrl+<", to: "Ctrl+Shift+M" },
  { action: "pushToTalk", from: "Ctrl+Space", to: DEFAULT_SHORTCUTS.pushToTalk },
  { action: "pushToTalk", from: "Ctrl+Alt+D", to: DEFAULT_SHORTCUTS.pushToTalk },
];

/** Brings a record of any older version to the current form in one normalisation. */
export function migrateSettings(stored: unknown): Record<string, unknown> {
  const source = isRecord(stored) ? stored : {};
  const { deepTextEditEnabled: _dropped, ...rest } = source;
  const result: Record<string, unknown> = { ...rest };
  const defaults = defaultSettings();

  const storedShortcuts = isRecord(source.shortcuts) ? source.shortcuts : {};
  const shortcuts: Record<string, string> = {};
  for (const action of SHORTCUT_ACTIONS) {
    const value = storedShortcuts[action];
    shortcuts[action] = typeof value === "string" ? value : defaults.shortcuts[action];
  }
  for (const { action, from, to } of RENAMED_SHORTCUTS) {
    if (shortcuts[action] === from) shortcuts[action] = to;
  }
  result.shortcuts = shortcuts;

  for (const key of KEYS_DEFAULTED_ON_MIGRATION) {
    const value = source[key];
    result[key] = value === undefined || value === null ? defaults[key] : value;
  }

  const storedButtons = isRecord(source.deviceButtons) ? source.deviceButtons : {};
  result.deviceButtons = { ...defaults.deviceButtons, ...storedButtons };
  return result;
}
