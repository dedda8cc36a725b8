import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ambientStore } from "@/features/dictation";
import { REMOTE_AUDIO_SOURCE_KEY } from "@/features/remote/testing";
import { settingsStore } from "@/features/settings";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { AmbientWidgetPage } from "../ambient-widget-page";

let bridge: FakeBridge;
const hides = () => bridge.calls.filter((call) => call.name === "plugin:window|hide").length;

beforeEach(() => {
  localStorage.clear();
  history.replaceState(null, "", "/?view=ambient-widget");
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  bridge = installFakeBridge({ label: "ambient-widget", fallback: () => null });
  ambientStore.getState().resetToIdle();
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
  ambientStore.getState().resetToIdle();
  history.replaceState(null, "", "/");
});

describe("the consultation widget", () => {
  it("makes its own window unfocusable as it loads", async () => {
    render(<AmbientWidgetPage />);
    await waitFor(() =>
      expect(bridge.calls).toContainEqual({ name: "plugin:window|set_focusable", args: { label: "ambient-widget", value: false } }),
    );
  });

  it.each([
    ["always", 0],
    ["on_session", 1],
  ] as const)("shows the success for 8 s, then the idle view (visibility %s hides the window %i time)", async (visibility, hidden) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    settingsStore.setState({ ambientWidgetVisibility: visibility });
    render(<AmbientWidgetPage />);
    act(() =>
      ambientStore.getState().setSuccess({ observationText: "Motif", recordId: null, clipboardCopiedAt: null, deliveredTo: "main-window" }),
    );
    expect(screen.getByTestId("ambient-widget-success")).toHaveTextContent("Observation prête : elle attend la fenêtre principale");
    await act(() => vi.advanceTimersByTimeAsync(7_900));
    expect(screen.getByTestId("ambient-widget-success")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(screen.getByTestId("ambient-widget-start")).toBeInTheDocument();
    expect(ambientStore.getState().status).toBe("idle");
    expect(hides()).toBe(hidden);
  });

  it("closing while listening asks in the page; a refusal keeps the widget shown and listening", async () => {
    const browserConfirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<AmbientWidgetPage />);
    act(() => {
      ambientStore.getState().startListening("Auto");
      ambientStore.setState({ listeningStartedAt: Date.now() - 60_000 });
    });
    await userEvent.click(screen.getByTestId("ambient-widget-close"));
    const dialog = await screen.findByRole("dialog");
    expect(dialog).toHaveTextContent("Abandonner l’écoute en cours ?");
    await userEvent.click(within(dialog).getByRole("button", { name: "Continuer l’écoute" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(ambientStore.getState().status).toBe("listening");
    expect(screen.getByTestId("ambient-widget-finish")).toBeInTheDocument();
    expect(hides()).toBe(0);
    expect(browserConfirm).not.toHaveBeenCalled();
  });

  type Before = "idle" | "phone-listening" | "local-listening" | "generating";
  const setUp: Record<Before, () => void> = {
    idle: () => undefined,
    "phone-listening": () => ambientStore.getState().startListening("Téléphone"),
    "local-listening": () => ambientStore.getState().startListening("Auto"),
    generating: () => ambientStore.getState().beginGenerating("Bonjour", 30),
  };

  it.each([
    // name, phone mode stored, state before, remoteAudioSource sent, status after, model after, badge and key after
    ['"phone" turns phone mode on and shows the phone listening', false, "idle", "phone", "listening", "Téléphone", true],
    ['"phone" leaves a consultation being drafted alone', false, "generating", "phone", "generating", "Auto", true],
    ['"phone" keeps a listening that runs', false, "local-listening", "phone", "listening", "Auto", true],
    ["null cancels the phone listening to idle", true, "idle", null, "idle", "Téléphone", false],
    ["null leaves this computer's own listening running", false, "local-listening", null, "listening", "Auto", false],
    ["an absent source leaves phone mode on", true, "idle", undefined, "listening", "Téléphone", true],
    ["an absent source leaves phone mode off", false, "idle", undefined, "idle", "Auto", false],
  ] as const)("settings from the main window: %s", async (_name, stored, before, source, status, model, phone) => {
    if (stored) localStorage.setItem(REMOTE_AUDIO_SOURCE_KEY, "phone");
    act(() => setUp[before as Before]());
    render(<AmbientWidgetPage />);
    await waitFor(() => expect(bridge.listenerCount("ambient-widget-settings")).toBe(1));
    act(() =>
      bridge.emit("ambient-widget-settings", {
        shortcut: "",
        movable: false,
        ...(source === undefined ? {} : { remoteAudioSource: source }),
      }),
    );
    expect(ambientStore.getState()).toMatchObject({ status, modelName: model });
    expect(screen.queryByTestId("ambient-widget-phone-badge") !== null).toBe(phone);
    expect(localStorage.getItem(REMOTE_AUDIO_SOURCE_KEY)).toBe(phone ? "phone" : null);
  });

  it("in phone mode shows the phone's listening, without finish, switch or start shortcut", async () => {
    localStorage.setItem(REMOTE_AUDIO_SOURCE_KEY, "phone");
    render(<AmbientWidgetPage />);
    expect(await screen.findByTestId("ambient-widget-phone-badge")).toHaveTextContent("Consultation ambiante depuis le téléphone");
    expect(ambientStore.getState()).toMatchObject({ status: "listening", modelName: "Téléphone", listeningSystemAudio: false });
    expect(screen.getByText("Arrêt depuis le téléphone")).toBeInTheDocument();
    expect(screen.queryByTestId("ambient-widget-finish")).not.toBeInTheDocument();
    expect(screen.queryByTestId("ambient-widget-teleconsult")).not.toBeInTheDocument();

    await waitFor(() => expect(bridge.listenerCount("ambient-widget-auto-start")).toBe(1));
    localStorage.setItem("tolvek:ambient-widget-pending", "toggle");
    act(() => bridge.emit("ambient-widget-auto-start"));
    expect(localStorage.getItem("tolvek:ambient-widget-pending")).toBeNull();
    expect(ambientStore.getState().status).toBe("listening");
  });
});
