import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { settingsStore } from "@/features/settings";
import { dictationStatusStore, type DictationStatus } from "../../controller/status-store";
import { dictationSessionStore, type DictationStage } from "../../stores/dictation-session-store";
import { MicOrb } from "../mic-orb";
import { ModeSwitch } from "../mode-switch";
import { orbStateFor, useOrbState, type OrbState } from "../use-orb-state";

beforeEach(() => {
  dictationStatusStore.getState().reset();
  dictationSessionStore.getState().endSession();
  settingsStore.getState().setMode("dictation");
});

describe("the orb's look", () => {
  it.each<[DictationStatus, DictationStage, "dictation" | "assistant", OrbState]>([
    ["recording", "idle", "dictation", "recording"],
    ["recording", "structuring", "assistant", "recording"],
    ["processing", "structuring", "dictation", "structuring"],
    ["processing", "transcribing", "assistant", "transcribing"],
    ["processing", "done", "assistant", "structuring"],
    ["processing", "done", "dictation", "transcribing"],
    ["processing", "idle", "assistant", "transcribing"],
    ["idle", "structuring", "assistant", "idle"],
    ["error", "transcribing", "dictation", "idle"],
  ])("status %s, stage %s, mode %s: %s", (status, stage, mode, expected) => {
    expect(orbStateFor(status, stage, mode)).toBe(expected);
  });

  it("follows the stores as a dictation moves on, level included", () => {
    const { result } = renderHook(() => useOrbState());
    expect(result.current).toEqual({ orbState: "idle", level: 0 });
    act(() => {
      dictationStatusStore.getState().setStatus("recording");
      dictationStatusStore.getState().setAudioLevel(0.4);
    });
    expect(result.current).toEqual({ orbState: "recording", level: 0.4 });
    act(() => {
      settingsStore.getState().setMode("assistant");
      dictationStatusStore.getState().setStatus("processing");
      dictationSessionStore.getState().setStage("done");
    });
    expect(result.current.orbState).toBe("structuring");
  });
});

describe("MicOrb", () => {
  const box = () => screen.getByTestId("dictation-orb-button").parentElement!;

  it.each([
    ["recording", 0.3, "0.3"],
    ["recording", 4, "1"],
    ["recording", -1, "0"],
    ["idle", 0.3, "1"],
    ["transcribing", 0, "1"],
  ] as const)("%s at level %s has the amplitude %s", (state, level, amp) => {
    render(<MicOrb state={state} level={level} size="sm" tone="assistant" />);
    expect(box().style.getPropertyValue("--orb-amp")).toBe(amp);
    expect(box()).toHaveAttribute("data-state", state);
    expect(box()).toHaveAttribute("data-size", "sm");
    expect(box()).toHaveAttribute("data-tone", "assistant");
  });

  it("is a plain button without press callbacks", async () => {
    const onClick = vi.fn();
    render(<MicOrb state="idle" onClick={onClick} />);
    const button = screen.getByRole("button", { name: "Démarrer ou arrêter la dictée" });
    await userEvent.click(button);
    button.focus();
    await userEvent.keyboard("{Enter}");
    expect(onClick).toHaveBeenCalledTimes(2);
  });

  it("is hold-to-talk with press callbacks: press and release, cancel, keyboard, other buttons", async () => {
    const calls: string[] = [];
    const press = {
      onPressStart: () => calls.push("start"),
      onPressEnd: () => calls.push("end"),
      onPressCancel: () => calls.push("cancel"),
    };
    const onClick = vi.fn();
    render(<MicOrb state="idle" onClick={onClick} {...press} />);
    const button = screen.getByTestId("dictation-orb-button");

    fireEvent.pointerDown(button, { button: 0, pointerId: 1 });
    fireEvent.pointerDown(button, { button: 0, pointerId: 1 });
    fireEvent.pointerUp(button, { button: 0, pointerId: 1 });
    // The pointer's own click after its release is not a second press.
    fireEvent.click(button, { detail: 1 });
    expect(calls).toEqual(["start", "end"]);

    calls.length = 0;
    fireEvent.pointerDown(button, { button: 2, pointerId: 1 });
    expect(calls).toEqual([]);
    fireEvent.pointerDown(button, { button: 0, pointerId: 1 });
    fireEvent.blur(button);
    fireEvent.lostPointerCapture(button, { pointerId: 1 });
    expect(calls).toEqual(["start", "cancel"]);

    calls.length = 0;
    fireEvent.pointerDown(button, { button: 0, pointerId: 1 });
    fireEvent.pointerCancel(button, { pointerId: 1 });
    fireEvent.click(button, { detail: 0 });
    expect(calls).toEqual(["start", "cancel", "start", "end"]);
    expect(onClick).not.toHaveBeenCalled();
  });
});

describe("ModeSwitch", () => {
  it("switches once from the inactive label or the switch, never from the active label", async () => {
    const onSwitch = vi.fn();
    render(<ModeSwitch mode="dictation" onSwitch={onSwitch} shortcutHint="Ctrl+M" />);
    await userEvent.click(screen.getByTestId("dictation-mode-label-dictation"));
    expect(onSwitch).not.toHaveBeenCalled();
    await userEvent.click(screen.getByTestId("dictation-mode-label-assistant"));
    const toggle = screen.getByRole("switch", { name: "Basculer vers le mode Assistant IA" });
    expect(toggle).toHaveAttribute("title", "Basculer le mode (Ctrl+M)");
    expect(toggle).not.toBeChecked();
    await userEvent.click(toggle);
    expect(onSwitch).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("group", { name: "Mode de dictée" })).toBeInTheDocument();
  });

  it("disables every part while locked", async () => {
    const onSwitch = vi.fn();
    render(<ModeSwitch mode="assistant" onSwitch={onSwitch} locked />);
    const toggle = screen.getByRole("switch", { name: "Basculer vers le mode Dictée vocale" });
    expect(toggle).toBeChecked();
    expect(toggle).toHaveAttribute("title", "Mode verrouillé pendant la dictée en cours");
    for (const part of [
      toggle,
      screen.getByTestId("dictation-mode-label-dictation"),
      screen.getByTestId("dictation-mode-label-assistant"),
    ]) {
      expect(part).toBeDisabled();
      await userEvent.click(part);
    }
    expect(onSwitch).not.toHaveBeenCalled();
  });
});
