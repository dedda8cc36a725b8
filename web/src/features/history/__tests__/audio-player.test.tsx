import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HistoryAudioPlayer } from "../audio-player";
import { waveValues } from "../audio-wave";
import type { HistoryEntry } from "../entry";

const NOW = Date.parse("2025-03-01T10:00:00.000Z");

const entry = (fields: Partial<HistoryEntry> = {}): HistoryEntry => ({
  id: "rec-1",
  mode: "voice_dictation",
  rawTranscript: "",
  finalText: "Toux",
  language: "fr",
  sourceDevice: "desktop",
  createdAt: "2025-03-01T09:30:00.000Z",
  audioUrl: "http://localhost:8787/audio/rec-1.wav",
  audioExpiresAt: null,
  status: "success",
  incomplete: false,
  recordingSessionId: null,
  durationSeconds: 80,
  documentId: null,
  ...fields,
});

afterEach(() => vi.restoreAllMocks());

describe("HistoryAudioPlayer", () => {
  it("plays and pauses kept audio, and stays stopped when the platform refuses to play", async () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockRejectedValueOnce(new Error("NotAllowedError"));
    render(<HistoryAudioPlayer entry={entry()} variant="compact" now={NOW} />);
    const toggle = screen.getByTestId("hist-player-toggle");
    await userEvent.click(toggle);
    expect(play).toHaveBeenCalledTimes(1);
    expect(toggle).toHaveAccessibleName("Écouter l’audio en cache");
    expect(screen.getByTestId("hist-player-compact")).toHaveTextContent("1:20");

    play.mockResolvedValueOnce(undefined);
    await userEvent.click(toggle);
    expect(toggle).toHaveAccessibleName("Mettre en pause");
    expect(screen.getByTestId("hist-player-compact")).toHaveTextContent("0:00 / 1:20");
    expect(screen.getByTestId("hist-audio-ttl")).toHaveTextContent("Audio supprimé dans 23 h");
  });

  it("seeks to the clicked fraction of the wave", () => {
    render(<HistoryAudioPlayer entry={entry()} now={NOW} />);
    const wave = screen.getByRole("slider", { name: "Position de lecture" });
    vi.spyOn(wave, "getBoundingClientRect").mockReturnValue({ left: 100, width: 200 } as DOMRect);
    fireEvent.click(wave, { clientX: 150 });
    expect(document.querySelector("audio")!.currentTime).toBe(20);
    expect(wave).toHaveAttribute("aria-valuenow", "25");
    expect(screen.getByTestId("hist-player")).toHaveTextContent("0:20 / 1:20");
  });

  it("offers nothing to play once the audio has expired", () => {
    render(<HistoryAudioPlayer entry={entry({ audioExpiresAt: "2025-03-01T09:59:00.000Z" })} now={NOW} />);
    expect(screen.getByTestId("hist-player-toggle")).toBeDisabled();
    expect(screen.getByTestId("hist-player-toggle")).toHaveAccessibleName("Audio supprimé");
    expect(screen.queryByRole("slider")).toBeNull();
    expect(document.querySelector("audio")).toBeNull();
  });

  it("keeps its clicks from the row around it", async () => {
    const onRow = vi.fn();
    render(
      <div onClick={onRow}>
        <HistoryAudioPlayer entry={entry()} now={NOW} />
      </div>,
    );
    vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
    await userEvent.click(screen.getByTestId("hist-player-toggle"));
    expect(onRow).not.toHaveBeenCalled();
  });

  it("draws the same 20 bars for the same record, between 0.18 and 1", () => {
    const bars = waveValues("rec-1");
    expect(bars).toHaveLength(20);
    expect(waveValues("rec-1")).toEqual(bars);
    expect(waveValues("rec-2")).not.toEqual(bars);
    expect(bars.every((value) => value >= 0.18 && value <= 1)).toBe(true);
  });
});
