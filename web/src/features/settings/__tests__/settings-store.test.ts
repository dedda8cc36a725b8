import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SETTINGS_VERSION, defaultSettings } from "../settings-model";
import { DEFAULT_SHORTCUTS } from "../shortcuts";
import { readAmbientTeleconsultation, setSystemAudioPermissionRequester, settingsStore } from "../settings-store";

const KEY = "tolvek-settings";

function stored(): { state: Record<string, unknown>; version: number } {
  return JSON.parse(localStorage.getItem(KEY) ?? "null");
}

async function loadFrom(record: unknown) {
  localStorage.setItem(KEY, JSON.stringify(record));
  await settingsStore.persist.rehydrate();
}

beforeEach(() => {
  localStorage.clear();
  settingsStore.setState(defaultSettings());
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("settingsStore persistence", () => {
  it("writes only the settings this window changed, over what another window stored since", async () => {
    await loadFrom({ state: { ...defaultSettings(), mode: "dictation" }, version: SETTINGS_VERSION });
    // The main window changes the mode and a shortcut while this window still holds the old values.
    const record = stored();
    record.state.mode = "assistant";
    record.state.shortcuts = { ...DEFAULT_SHORTCUTS, toggleAmbient: "Ctrl+Alt+A" };
    localStorage.setItem(KEY, JSON.stringify(record));

    settingsStore.getState().setAmbientWidgetMovable(false);
    expect(stored().state).toMatchObject({ mode: "assistant", ambientWidgetMovable: false, shortcuts: { toggleAmbient: "Ctrl+Alt+A" } });
    expect(settingsStore.getState().mode).toBe("dictation");

    settingsStore.getState().setMode("dictation"); // unchanged here: nothing of it is written
    expect(stored().state.mode).toBe("assistant");
    settingsStore.getState().toggleMode();
    expect(stored().state).toMatchObject({ mode: "assistant", ambientWidgetMovable: false });
  });

  it("rewrites a version 14 record as the current version at load", async () => {
    await loadFrom({ state: { shortcuts: { switchMode: "Ctrl+<" }, deepTextEditEnabled: false, language: "en-US" }, version: 14 });
    const record = stored();
    expect(record.version).toBe(SETTINGS_VERSION);
    expect(record.state).not.toHaveProperty("deepTextEditEnabled");
    expect(record.state.shortcuts).toEqual(DEFAULT_SHORTCUTS);
    expect(settingsStore.getState().language).toBe("en-US");
  });

  // Version 15's push-to-talk default is taken by Xfce's window manager, so a
  // user who never changed it would start on a shortcut that cannot work.
  it.each([
    { version: 15, pushToTalk: "Ctrl+Alt+D", loaded: DEFAULT_SHORTCUTS.pushToTalk },
    { version: 15, pushToTalk: "Ctrl+Alt+F9", loaded: "Ctrl+Alt+F9" },
    { version: SETTINGS_VERSION, pushToTalk: "Ctrl+Alt+D", loaded: "Ctrl+Alt+D" },
  ])("loads push-to-talk $pushToTalk of a version $version record as $loaded", async ({ version, pushToTalk, loaded }) => {
    await loadFrom({ state: { ...defaultSettings(), shortcuts: { ...DEFAULT_SHORTCUTS, pushToTalk } }, version });
    expect(settingsStore.getState().shortcuts.pushToTalk).toBe(loaded);
    expect((stored().state.shortcuts as Record<string, string>).pushToTalk).toBe(loaded);
  });

  it("uses a record without a numeric version as stored, with wrong values defaulted", async () => {
    await loadFrom({ state: { language: null, mode: "assistant" } });
    expect(settingsStore.getState()).toMatchObject({ language: "fr-FR", mode: "assistant" });
  });

  it("saves all 22 keys and no function after a change", () => {
    settingsStore.getState().setDictationSounds(false);
    const record = stored();
    expect(record.version).toBe(SETTINGS_VERSION);
    expect(Object.keys(record.state)).toHaveLength(22);
    expect(record.state.dictationSounds).toBe(false);
    expect(Object.values(record.state).some((value) => typeof value === "function")).toBe(false);
  });

  it("keeps a change in memory when storage refuses to save it", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => settingsStore.getState().setLanguage("de-DE")).not.toThrow();
    expect(settingsStore.getState().language).toBe("de-DE");
  });
});

describe("settingsStore actions", () => {
  it("toggles the mode between dictation and assistant", () => {
    const { toggleMode } = settingsStore.getState();
    toggleMode();
    expect(settingsStore.getState().mode).toBe("assistant");
    toggleMode();
    expect(settingsStore.getState().mode).toBe("dictation");
  });

  it("resets only the listed shortcuts, or all of them", () => {
    const state = settingsStore.getState();
    state.setShortcut("pushToTalk", "F9");
    state.setShortcut("newParagraph", "F10");
    state.resetShortcuts(["pushToTalk"]);
    expect(settingsStore.getState().shortcuts).toMatchObject({ pushToTalk: "Ctrl+Shift+D", newParagraph: "F10" });
    settingsStore.getState().resetShortcuts();
    expect(settingsStore.getState().shortcuts).toEqual(DEFAULT_SHORTCUTS);
  });

  it("produces a new shortcuts object on change, leaving the old one intact", () => {
    const before = settingsStore.getState().shortcuts;
    settingsStore.getState().setShortcut("toggleRecording", "F6");
    expect(before.toggleRecording).toBe("F5");
    expect(settingsStore.getState().shortcuts).not.toBe(before);
  });

  it("asks for computer-sound permission once when teleconsultation is switched on twice", async () => {
    const requester = vi.fn(async () => true);
    setSystemAudioPermissionRequester(requester);
    await settingsStore.getState().setAmbientTeleconsultation(true);
    await settingsStore.getState().setAmbientTeleconsultation(true);
    await settingsStore.getState().setAmbientTeleconsultation(false);
    expect(requester).toHaveBeenCalledTimes(1);
    expect(await readAmbientTeleconsultation()).toBe(false);
  });

  it("keeps teleconsultation on when the permission request fails", async () => {
    setSystemAudioPermissionRequester(async () => {
      throw new Error("refusé");
    });
    await settingsStore.getState().setAmbientTeleconsultation(true);
    expect(settingsStore.getState().ambientTeleconsultation).toBe(true);
  });
});
