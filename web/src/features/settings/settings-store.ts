import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { immer } from "zustand/middleware/immer";
import type { OverlayPosition } from "./positions";
import {
  SETTING_KEYS,
  SETTINGS_STORAGE_KEY,
  SETTINGS_VERSION,
  defaultSettings,
  migrateSettings,
  settingsFromStored,
  type AmbientWidgetVisibility,
  type AppSettings,
  type DeepTextConfirmMode,
  type DictationMode,
  type SystemAudioMode,
  type UpdateStartupPolicy,
} from "./settings-model";
import { createSharedSettingsStorage } from "./shared-settings-storage";
import { DEFAULT_DEVICE_BUTTONS, DEFAULT_SHORTCUTS, type DeviceButton, type DeviceButtonAction, type ShortcutAction } from "./shortcuts";

export interface SettingsActions {
  setShortcut: (action: ShortcutAction, accelerator: string) => void;
  setDeviceButton: (button: DeviceButton, action: DeviceButtonAction) => void;
  setMode: (mode: DictationMode) => void;
  toggleMode: () => void;
  setAudioInputDevice: (deviceId: string | null) => void;
  setLanguage: (language: string) => void;
  setAutoSave: (on: boolean) => void;
  setMinimizeToTray: (on: boolean) => void;
  setLaunchAtStartup: (on: boolean) => void;
  setOverlayPosition: (position: OverlayPosition) => void;
  setOverlayAlwaysVisible: (on: boolean) => void;
  setOverlayAdaptToDock: (on: boolean) => void;
  setShowInDock: (on: boolean) => void;
  setDictationSounds: (on: boolean) => void;
  setSystemAudioMode: (mode: SystemAudioMode) => void;
  setDeepTextConfirmMode: (mode: DeepTextConfirmMode) => void;
  setAmbientNotifications: (on: boolean) => void;
  setAmbientWidgetVisibility: (visibility: AmbientWidgetVisibility) => void;
  setAmbientWidgetPosition: (position: OverlayPosition) => void;
  setAmbientWidgetMovable: (on: boolean) => void;
  setAmbientWidgetBlurUnfocused: (on: boolean) => void;
  setAmbientTeleconsultation: (on: boolean) => Promise<void>;
  setUpdateStartupPolicy: (policy: UpdateStartupPolicy) => void;
  resetDeviceButtons: () => void;
  resetShortcuts: (actions?: readonly ShortcutAction[]) => void;
}

export type SettingsState = AppSettings & SettingsActions;

type PermissionRequester = () => Promise<boolean>;

// The desktop's computer-sound permission is asked by the dictation side; until
// it plugs its requester in (and on platforms that need none) the answer is yes.
let requestSystemAudioPermission: PermissionRequester = async () => true;

export function setSystemAudioPermissionRequester(requester: PermissionRequester): void {
  requestSystemAudioPermission = requester;
}

function pickSettings(state: SettingsState): AppSettings {
  const picked: Record<string, unknown> = {};
  for (const key of SETTING_KEYS) picked[key] = state[key];
  return picked as unknown as AppSettings;
}

const sharedSettingsStorage = createSharedSettingsStorage();

export const settingsStore = create<SettingsState>()(
  persist(
    immer((set, get) => {
      const setter =
        <K extends keyof AppSettings>(key: K) =>
        (value: AppSettings[K]) =>
          set((draft) => {
            (draft as AppSettings)[key] = value;
          });
      return {
        ...defaultSettings(),
        setShortcut: (action, accelerator) =>
          set((draft) => {
            draft.shortcuts[action] = accelerator;
          }),
        setDeviceButton: (button, action) =>
          set((draft) => {
            draft.deviceButtons[button] = action;
          }),
        setMode: setter("mode"),
        toggleMode: () =>
          set((draft) => {
            draft.mode = draft.mode === "dictation" ? "assistant" : "dictation";
          }),
        setAudioInputDevice: setter("audioInputDeviceId"),
        setLanguage: setter("language"),
        setAutoSave: setter("autoSave"),
        setMinimizeToTray: setter("minimizeToTray"),
        setLaunchAtStartup: setter("launchAtStartup"),
        setOverlayPosition: setter("overlayPosition"),
        setOverlayAlwaysVisible: setter("overlayAlwaysVisible"),
        setOverlayAdaptToDock: setter("overlayAdaptToDock"),
        setShowInDock: setter("showInDock"),
        setDictationSounds: setter("dictationSounds"),
        setSystemAudioMode: setter("systemAudioMode"),
        setDeepTextConfirmMode: setter("deepTextConfirmMode"),
        setAmbientNotifications: setter("ambientNotifications"),
        setAmbientWidgetVisibility: setter("ambientWidgetVisibility"),
        setAmbientWidgetPosition: setter("ambientWidgetPosition"),
        setAmbientWidgetMovable: setter("ambientWidgetMovable"),
        setAmbientWidgetBlurUnfocused: setter("ambientWidgetBlurUnfocused"),
        setAmbientTeleconsultation: async (on) => {
          if (get().ambientTeleconsultation === on) return;
          set((draft) => {
            draft.ambientTeleconsultation = on;
          });
          if (!on) return;
          try {
            await requestSystemAudioPermission();
          } catch {
            // a refused or failed request leaves the setting on; capture reports it later
          }
        },
        setUpdateStartupPolicy: setter("updateStartupPolicy"),
        resetDeviceButtons: () =>
          set((draft) => {
            draft.deviceButtons = { ...DEFAULT_DEVICE_BUTTONS };
          }),
        resetShortcuts: (actions) =>
          set((draft) => {
            if (!actions) {
              draft.shortcuts = { ...DEFAULT_SHORTCUTS };
              return;
            }
            for (const action of actions) draft.shortcuts[action] = DEFAULT_SHORTCUTS[action];
          }),
      };
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: SETTINGS_VERSION,
      storage: createJSONStorage(() => sharedSettingsStorage),
      partialize: pickSettings,
      migrate: (stored) => migrateSettings(stored) as unknown as SettingsState,
      merge: (stored, current) => ({ ...current, ...settingsFromStored(stored) }),
    },
  ),
);

/** The ambient teleconsultation setting once the stored settings are loaded. */
export async function readAmbientTeleconsultation(): Promise<boolean> {
  if (!settingsStore.persist.hasHydrated()) {
    try {
      await settingsStore.persist.rehydrate();
    } catch {
      // the in-memory value stands
    }
  }
  return settingsStore.getState().ambientTeleconsultation;
}
