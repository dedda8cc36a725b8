import { act, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { REMOTE_AUDIO_SOURCE_KEY } from "@/features/remote/testing";
import { settingsStore } from "@/features/settings";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { useAmbientWidgetSync } from "../ambient-widget-hooks";

let bridge: FakeBridge;
const sent = () =>
  bridge.emitted.filter((event) => event.event === "ambient-widget-settings").map((event) => event.payload as Record<string, unknown>);

function Sync() {
  useAmbientWidgetSync();
  return null;
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  bridge = installFakeBridge({
    label: "main",
    handlers: { "plugin:window|get_all_windows": () => ["main", "ambient-widget"] },
    fallback: () => null,
  });
});

afterEach(() => {
  bridge.uninstall();
  vi.restoreAllMocks();
});

describe("the widget's settings from the main window", () => {
  it("ends a phone mode left stored by an earlier run once, at start-up; later sends leave the phone mode alone", async () => {
    localStorage.setItem(REMOTE_AUDIO_SOURCE_KEY, "phone");
    render(<Sync />);
    await waitFor(() => expect(sent()).toHaveLength(1));
    expect(sent()[0]).toMatchObject({ remoteAudioSource: null, position: settingsStore.getState().ambientWidgetPosition });
    expect(localStorage.getItem(REMOTE_AUDIO_SOURCE_KEY)).toBeNull();

    // A phone's consultation starts; a change of the settings meanwhile does not end it.
    localStorage.setItem(REMOTE_AUDIO_SOURCE_KEY, "phone");
    act(() => settingsStore.setState({ ambientWidgetMovable: !settingsStore.getState().ambientWidgetMovable }));
    await waitFor(() => expect(sent()).toHaveLength(2));
    expect(sent()[1]).not.toHaveProperty("remoteAudioSource");
    expect(localStorage.getItem(REMOTE_AUDIO_SOURCE_KEY)).toBe("phone");
  });
});
