import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { SettingsPanel } from "../settings-panel";
import { ShortcutRecorder } from "../shortcut-recorder";
import { shortcutRecorderStore } from "../shortcut-stores";

beforeEach(() => {
  shortcutRecorderStore.setState({ activeId: null });
});

describe("SettingsPanel", () => {
  it("opens on the surface's default pane and expands the group of a chosen pane", async () => {
    render(<SettingsPanel surface="desktop" />);
    expect(screen.getByTestId("settings-pane-shortcuts")).toHaveAttribute("aria-current", "page");
    expect(screen.getByTestId("settings-group-system")).toHaveAttribute("aria-expanded", "false");
    expect(screen.getByText("Microphone · SpeechMike · Overlay dictée · Widget ambiante · Dock et démarrage")).toBeInTheDocument();
    await userEvent.click(screen.getByTestId("settings-group-system"));
    await userEvent.click(screen.getByTestId("settings-pane-dock"));
    expect(screen.getByTestId("settings-pane-dock")).toHaveAttribute("aria-current", "page");
    expect(screen.getByText("Système · Dock et démarrage")).toBeInTheDocument();
    expect(screen.getByTestId("settings-pane-body-dock")).toBeInTheDocument();
  });

  it("starts over when the surface changes", async () => {
    const { rerender } = render(<SettingsPanel surface="desktop" />);
    await userEvent.click(screen.getByTestId("settings-group-system"));
    await userEvent.click(screen.getByTestId("settings-pane-overlay"));
    rerender(<SettingsPanel surface="web" />);
    expect(screen.getByTestId("settings-pane-appearance")).toHaveAttribute("aria-current", "page");
    expect(screen.getByTestId("settings-group-system")).toHaveAttribute("aria-expanded", "false");
    expect(screen.getByText("Overlay, Dock et mises à jour : application desktop.")).toBeInTheDocument();
  });

  it("closes through its close button", async () => {
    const onClose = vi.fn();
    render(<SettingsPanel surface="web" onClose={onClose} />);
    await userEvent.click(screen.getByRole("button", { name: "Fermer les paramètres" }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe("ShortcutRecorder", () => {
  function setup(used: string[] = ["Ctrl+Shift+M"]) {
    const onChange = vi.fn();
    render(<ShortcutRecorder value="F5" onChange={onChange} usedShortcuts={used} aria-label="Dictée" />);
    return { onChange, button: screen.getByRole("button", { name: "Dictée" }) };
  }

  it("keeps recording and says so when the combination is already used", async () => {
    const { onChange, button } = setup();
    await userEvent.click(button);
    expect(button).toHaveTextContent("Appuyez...");
    await userEvent.keyboard("{Control>}{Shift>}m{/Shift}{/Control}");
    expect(button).toHaveTextContent("Déjà utilisé…");
    expect(onChange).not.toHaveBeenCalled();
    await userEvent.keyboard("{F9}");
    expect(onChange).toHaveBeenCalledWith("F9");
    expect(shortcutRecorderStore.getState().activeId).toBeNull();
  });

  it("leaves the old value on Escape and ignores a modifier pressed alone", async () => {
    const { onChange, button } = setup();
    await userEvent.click(button);
    await userEvent.keyboard("{Shift}");
    expect(button).toHaveTextContent("Appuyez...");
    await userEvent.keyboard("{Escape}");
    expect(onChange).not.toHaveBeenCalled();
    expect(button).toHaveTextContent("F5");
  });

  it("stops when the pointer goes down elsewhere, and lets only one recorder listen", async () => {
    render(
      <>
        <ShortcutRecorder value="F7" onChange={() => undefined} aria-label="Premier" />
        <ShortcutRecorder value="F8" onChange={() => undefined} aria-label="Second" />
      </>,
    );
    await userEvent.click(screen.getByRole("button", { name: "Premier" }));
    await userEvent.click(screen.getByRole("button", { name: "Second" }));
    expect(screen.getByRole("button", { name: "Premier" })).toHaveTextContent("F7");
    expect(screen.getByRole("button", { name: "Second" })).toHaveTextContent("Appuyez...");
    act(() => {
      document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
    });
    expect(screen.getByRole("button", { name: "Second" })).toHaveTextContent("F8");
  });

  it("does not start again from the click that the completing key press may cause", async () => {
    const { onChange, button } = setup([]);
    await userEvent.click(button);
    act(() => {
      // Space completes the capture on key down; the browser may still click on key up.
      window.dispatchEvent(new KeyboardEvent("keydown", { key: " ", bubbles: true }));
      fireEvent.click(button);
    });
    expect(onChange).toHaveBeenCalledWith("Space");
    expect(button).toHaveTextContent("F5");
  });
});
