import { describe, expect, it } from "vitest";
import { DEFAULT_DEVICE_BUTTONS, DEFAULT_SHORTCUTS, GLOBAL_SHORTCUT_ACTIONS, isReservedAccelerator } from "../shortcuts";
import { SETTING_KEYS, defaultSettings, migrateSettings, settingsFromStored } from "../settings-model";

// A record as version 14 wrote it: the two old default shortcuts, the dropped
// voice-edit flag, and none of the keys that came later.
const VERSION_14_STATE = {
  shortcuts: { pushToTalk: "Ctrl+Space", switchMode: "Ctrl+<", copyTranscript: "Ctrl+Alt+C", obsoleteAction: "F2" },
  deviceButtons: { record: "toggleDictation" },
  mode: "assistant",
  language: "de-DE",
  audioInputDeviceId: "usb-mic",
  deepTextEditEnabled: true,
  overlayPosition: null,
  autoSave: false,
};

describe("migrateSettings", () => {
  const migrated = migrateSettings(VERSION_14_STATE);

  it("renames the two old shortcuts, keeps the user's own and drops unknown actions", () => {
    expect(migrated.shortcuts).toEqual({
      ...DEFAULT_SHORTCUTS,
      pushToTalk: "Ctrl+Shift+D",
      switchMode: "Ctrl+Shift+M",
      copyTranscript: "Ctrl+Alt+C",
    });
  });

  it("leaves a shortcut alone when it only resembles an old default", () => {
    const result = migrateSettings({ shortcuts: { switchMode: "Ctrl+Space", pushToTalk: "Ctrl+<" } });
    expect(result.shortcuts).toMatchObject({ switchMode: "Ctrl+Space", pushToTalk: "Ctrl+<" });
  });

  it("drops deepTextEditEnabled and keeps the other stored keys", () => {
    expect(migrated).not.toHaveProperty("deepTextEditEnabled");
    expect(migrated).toMatchObject({ mode: "assistant", language: "de-DE", audioInputDeviceId: "usb-mic", autoSave: false });
  });

  it("defaults missing and null keys, and overlays the stored device buttons on the defaults", () => {
    const defaults = defaultSettings();
    expect(migrated).toMatchObject({
      overlayPosition: defaults.overlayPosition,
      updateStartupPolicy: "prompt",
      ambientWidgetPosition: "bottom-right",
      ambientTeleconsultation: false,
      deepTextConfirmMode: "preview",
    });
    expect(migrated.deviceButtons).toEqual({ ...DEFAULT_DEVICE_BUTTONS, record: "toggleDictation" });
  });

  it("turns a record without shortcuts or buttons into a full one", () => {
    const result = settingsFromStored(migrateSettings({}));
    expect(result).toEqual(defaultSettings());
  });
});

describe("settingsFromStored", () => {
  it("fills a current record that lacks keys from the defaults", () => {
    const { updateStartupPolicy: _missing, ...stored } = { ...defaultSettings(), language: "es-ES" };
    const result = settingsFromStored(stored);
    expect(result.updateStartupPolicy).toBe("prompt");
    expect(result.language).toBe("es-ES");
  });

  it("takes a stored map whole, as it was saved", () => {
    const result = settingsFromStored({ shortcuts: { pushToTalk: "F9" } });
    expect(result.shortcuts).toEqual({ pushToTalk: "F9" });
  });

  it.each([
    ["language", null, "fr-FR"],
    ["language", 42, "fr-FR"],
    ["language", "", "fr-FR"],
    ["mode", "dictée", "dictation"],
    ["overlayPosition", "center", "bottom-center"],
    ["ambientWidgetPosition", null, "bottom-right"],
    ["dictationSounds", "false", true],
    ["launchAtStartup", 1, false],
    ["systemAudioMode", "loud", "off"],
    ["audioInputDeviceId", 7, null],
    ["shortcuts", ["F5"], DEFAULT_SHORTCUTS],
    ["deviceButtons", { record: 3 }, DEFAULT_DEVICE_BUTTONS],
    ["updateStartupPolicy", null, "prompt"],
  ])("a stored %s of %j falls back to its default", (key, stored, expected) => {
    const result = settingsFromStored({ [key]: stored }) as unknown as Record<string, unknown>;
    expect(result[key]).toEqual(expected);
  });

  it("keeps a stored null microphone, which means the default device", () => {
    expect(settingsFromStored({ audioInputDeviceId: null }).audioInputDeviceId).toBeNull();
    expect(settingsFromStored({ audioInputDeviceId: "mic-2" }).audioInputDeviceId).toBe("mic-2");
  });

  it("holds exactly the 22 settings, and nothing unknown", () => {
    const result = settingsFromStored({ somethingElse: 1 });
    expect(Object.keys(result).sort()).toEqual([...SETTING_KEYS].sort());
    expect(SETTING_KEYS).toHaveLength(22);
  });
});

describe("the global shortcuts' defaults on a Linux desktop", () => {
  // What GNOME, KDE and Xfce keep out of the box (or their input methods).
  const KEPT_BY_THE_DESKTOP = [
    ["Xfce: show desktop", "Ctrl+Alt+D"],
    ["KDE, Xfce: lock the screen", "Ctrl+Alt+L"],
    ["GNOME, Xfce: terminal", "Ctrl+Alt+T"],
    ["GNOME, Xfce: next virtual desktop", "Ctrl+Alt+ArrowRight"],
    ["input method switch", "Meta+Space"],
    ["input method toggle", "Ctrl+Space"],
  ] as const;

  it.each(KEPT_BY_THE_DESKTOP)("%s (%s) is no default, and the recorder warns of it", (_name, combination) => {
    expect(GLOBAL_SHORTCUT_ACTIONS.map((action) => DEFAULT_SHORTCUTS[action])).not.toContain(combination);
    expect(isReservedAccelerator(combination)).toBe(true);
  });

  it("no global default is one the recorder would warn of", () => {
    for (const action of GLOBAL_SHORTCUT_ACTIONS) expect(isReservedAccelerator(DEFAULT_SHORTCUTS[action]), action).toBe(false);
  });
});
