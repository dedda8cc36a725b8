import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ambientStore } from "@/features/dictation";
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
    await waitFor(() => expect(bridge.calls).toContainEqual({ name: "plugin:window|set_focusable", args: { label: "ambient-widget", value: false } }));
  });

  it.each([
    ["always", 0],
    ["on_session", 1],
  ] as const)("shows the success for 8 s, then the idle view (visibility %s hides the window %i time)", async (visibility, hidden) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    settingsStore.setState({ ambientWidgetVisibility: visibility });
    render(<AmbientWidgetPage />);
    act(() => ambientStore.getState().setSuccess({ observationText: "Motif", recordId: null, clipboardCopiedAt: null }));
    expect(screen.getByTestId("ambient-widget-success")).toHaveTextContent("Observation insérée");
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
});
