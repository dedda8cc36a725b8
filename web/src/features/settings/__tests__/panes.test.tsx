import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { toastStore } from "@/shared/ui";
import { SETTINGS_PANES } from "../panes";
import { DockPane, MicrophonePane } from "../panes/system-panes";
import { WidgetPane } from "../panes/widget-pane";
import { LanguagePane, ShortcutsPane, SoundsPane } from "../panes/general-panes";
import { SettingsPaneMapProvider } from "../panes/pane-map";
import { SettingsPaneContent } from "../settings-pane-content";
import { settingsStore } from "../settings-store";
import { DEFAULT_SHORTCUTS } from "../shortcuts";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
});
beforeEach(() => {
  toastStore.setState({ toasts: [] });
  settingsStore.setState({ launchAtStartup: false, language: "fr-FR", shortcuts: { ...DEFAULT_SHORTCUTS } });
});

const pane = (id: string) => SETTINGS_PANES.find((entry) => entry.id === id)!;
// The host names its system; null: it cannot say.
const bridgeOnPlatform = (platform: string | null) =>
  installFakeBridge({
    handlers: {
      get_platform: () => {
        if (platform === null) throw "indisponible";
        return platform;
      },
    },
  });

describe("SettingsPaneContent", () => {
  it("shows the component the application maps to the pane, and nothing for a pane with none", () => {
    const { rerender } = render(
      <SettingsPaneMapProvider panes={{ language: LanguagePane }}>
        <SettingsPaneContent pane={pane("language")} surface="desktop" />
      </SettingsPaneMapProvider>,
    );
    expect(screen.getByTestId("settings-language")).toBeInTheDocument();
    rerender(
      <SettingsPaneMapProvider panes={{ language: LanguagePane }}>
        <SettingsPaneContent pane={pane("speechmike")} surface="desktop" />
      </SettingsPaneMapProvider>,
    );
    expect(screen.getByTestId("settings-pane-body-speechmike")).toBeEmptyDOMElement();
  });
});

describe("DockPane launch at start-up", () => {
  it.each([
    ["writes the entry, then stores on", null, true, 0],
    ["stays off with a toast when the entry cannot be written", "Dossier de démarrage automatique non inscriptible", false, 1],
  ])("%s", async (_name, failure, stored, toasts) => {
    let release!: () => void;
    fake = installFakeBridge({
      handlers: {
        get_platform: () => "linux",
        "plugin:autostart|enable": () =>
          new Promise<null>((resolve, reject) => {
            release = () => (failure ? reject(failure) : resolve(null));
          }),
      },
    });
    render(<DockPane surface="desktop" />);
    const toggle = screen.getByTestId("settings-launch-at-startup");
    await userEvent.click(toggle);
    // Until the host answers, the setting is not stored.
    expect(settingsStore.getState().launchAtStartup).toBe(false);
    expect(toggle).toBeDisabled();
    await act(async () => release());
    expect(settingsStore.getState().launchAtStartup).toBe(stored);
    expect(toggle).toHaveAttribute("aria-checked", String(stored));
    expect(toastStore.getState().toasts).toHaveLength(toasts);
    if (failure) expect(toastStore.getState().toasts[0]).toMatchObject({ description: failure, variant: "destructive" });
    expect(screen.queryByText("Afficher dans le Dock")).toBeNull();
  });
});

describe("macOS-only controls", () => {
  it.each([
    ["macos", true],
    ["linux", false],
    [null, false],
  ])("on %s the computer-sound choice shows: %s", async (platform, shown) => {
    fake = bridgeOnPlatform(platform);
    render(<SoundsPane surface="desktop" />);
    await act(async () => {});
    expect(screen.queryByText("Son système pendant la dictée") !== null).toBe(shown);
  });
});

describe("ShortcutsPane", () => {
  it("« Réinitialiser » puts back the four global shortcuts only", async () => {
    for (const action of ["pushToTalk", "toggleAmbient", "toggleRecording", "newParagraph"] as const)
      settingsStore.getState().setShortcut(action, "Ctrl+Alt+9");
    render(<ShortcutsPane />);
    await userEvent.click(screen.getByRole("button", { name: "Réinitialiser" }));
    const { shortcuts } = settingsStore.getState();
    expect([shortcuts.pushToTalk, shortcuts.toggleAmbient, shortcuts.toggleRecording, shortcuts.newParagraph]).toEqual([
      DEFAULT_SHORTCUTS.pushToTalk,
      DEFAULT_SHORTCUTS.toggleAmbient,
      "Ctrl+Alt+9",
      "Ctrl+Alt+9",
    ]);
  });
});

describe("LanguagePane", () => {
  it("lists English (UK) only while it is stored", async () => {
    settingsStore.setState({ language: "en-GB" });
    render(<LanguagePane surface="desktop" />);
    expect(within(screen.getByTestId("settings-language")).getAllByRole("button")).toHaveLength(5);
    await userEvent.click(screen.getByRole("button", { name: "Deutsch" }));
    expect(within(screen.getByTestId("settings-language")).getAllByRole("button")).toHaveLength(4);
    expect(screen.getByText("Deutsch — appliqué. Le changement s’applique à l’interface et aux prochaines dictées.")).toBeInTheDocument();
  });
});

describe("MicrophonePane", () => {
  it("on a refusal disables the list and offers only a retry", async () => {
    const retry = vi.fn();
    render(<MicrophonePane surface="desktop" microphones={{ devices: [], error: "refusé", denied: true, loading: false, retry }} />);
    expect(screen.getByLabelText("Microphone d’entrée")).toBeDisabled();
    expect(screen.getByRole("option", { name: "Indisponible — permission refusée" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Ouvrir les réglages système" })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Réessayer" }));
    expect(retry).toHaveBeenCalledOnce();
  });

  it.each([
    ["linux", /serveur de son du système \(PulseAudio ou PipeWire\) ou la permission micro de l’application/],
    [null, /serveur de son du système/],
    ["macos", /^macOS ou Windows bloque le micro pour Velkaro Tolvek\./],
    ["windows", /^macOS ou Windows bloque le micro pour Velkaro Tolvek\./],
  ])("on %s the refusal names that system's cause and keeps the retry", async (platform, text) => {
    fake = bridgeOnPlatform(platform);
    render(
      <MicrophonePane surface="desktop" microphones={{ devices: [], error: "refusé", denied: true, loading: false, retry: () => {} }} />,
    );
    await act(async () => {});
    const notice = screen.getByText(text);
    expect(notice).toBeInTheDocument();
    if (platform !== "macos" && platform !== "windows") expect(notice.textContent).not.toMatch(/macOS|Windows/);
    expect(screen.getByRole("button", { name: "Réessayer" })).toBeInTheDocument();
  });

  it("stores the chosen device, and null for the default", async () => {
    render(
      <MicrophonePane
        surface="desktop"
        microphones={{ devices: [{ deviceId: "abcdef123456", label: "" }], error: null, denied: false, loading: false, retry: () => {} }}
      />,
    );
    await userEvent.selectOptions(screen.getByLabelText("Microphone d’entrée"), "Microphone abcdef12");
    expect(settingsStore.getState().audioInputDeviceId).toBe("abcdef123456");
    await userEvent.selectOptions(screen.getByLabelText("Microphone d’entrée"), "Microphone par défaut");
    expect(settingsStore.getState().audioInputDeviceId).toBeNull();
  });
});

describe("WidgetPane", () => {
  it("shows the widget at its stored position on « Toujours visible » and hides it on « Pendant l’écoute »", async () => {
    settingsStore.setState({ ambientWidgetVisibility: "always", ambientWidgetPosition: "top-left" });
    const onShow = vi.fn();
    const onHide = vi.fn();
    render(<WidgetPane surface="desktop" onShow={onShow} onHide={onHide} onPositionChange={() => {}} />);
    await userEvent.click(screen.getByRole("radio", { name: /^Pendant l’écoute/ }));
    expect(onHide).toHaveBeenCalledOnce();
    expect(settingsStore.getState().ambientWidgetVisibility).toBe("on_session");
    await userEvent.click(screen.getByRole("radio", { name: /^Toujours visible/ }));
    expect(onShow).toHaveBeenCalledWith("top-left");
  });

  it("moves a shown widget to a new base position, and shows it there only while it is always visible", async () => {
    settingsStore.setState({ ambientWidgetVisibility: "on_session", ambientWidgetPosition: "top-left" });
    const onShow = vi.fn();
    const onPositionChange = vi.fn();
    render(<WidgetPane surface="desktop" onShow={onShow} onHide={() => {}} onPositionChange={onPositionChange} />);
    const grid = screen.getByRole("radiogroup", { name: "Position de base" });
    const [first, second] = within(grid).getAllByRole("radio");
    await userEvent.click(second);
    expect(onPositionChange).toHaveBeenCalledOnce();
    expect(onShow).not.toHaveBeenCalled();
    settingsStore.setState({ ambientWidgetVisibility: "always" });
    await userEvent.click(first);
    expect(onShow).toHaveBeenCalledWith(settingsStore.getState().ambientWidgetPosition);
  });
});
