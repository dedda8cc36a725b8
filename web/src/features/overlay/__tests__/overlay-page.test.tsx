import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { fitPreviewHeight, soundwaveBarLevels } from "../card-model";
import { OverlayPage } from "../overlay-page";

let bridge: FakeBridge;

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  bridge = installFakeBridge({ label: "overlay", handlers: { "plugin:window|set_focusable": () => null } });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  bridge.uninstall();
});

async function mount() {
  vi.useFakeTimers();
  render(<OverlayPage />);
  // The listeners are registered through the (asynchronous) bridge.
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(bridge.listenerCount("tolvek:state")).toBe(1);
}

const send = (event: string, payload?: unknown) => act(() => bridge.emit(event, payload));
const after = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const barHeights = () =>
  Array.from(screen.getByTestId("overlay-soundwave").querySelectorAll("span"), (bar) => Number(bar.dataset.barHeight));
const recording = { status: "recording", mode: "dictation", position: "bottom-center" };

describe("OverlayPage", () => {
  it("makes its window unfocusable and moves the wave with the level only while recording", async () => {
    await mount();
    expect(bridge.calls).toContainEqual({ name: "plugin:window|set_focusable", args: { label: "overlay", value: false } });
    send("tolvek:level", 0.8);
    expect(new Set(barHeights())).toEqual(new Set([3]));
    send("tolvek:state", recording);
    expect(barHeights()[8]).toBeGreaterThan(15);
    send("tolvek:level", 0.1);
    expect(barHeights()[8]).toBeLessThan(6);
  });

  it("shows the texts of the card by priority", async () => {
    await mount();
    send("tolvek:state", { ...recording, status: "processing" });
    expect(screen.getByText("Transcription…")).toBeInTheDocument();
    send("tolvek:mode-notify", "assistant");
    expect(screen.getByText("Mode assistant IA")).toBeInTheDocument();
    send("tolvek:deep-text", { message: "↓ Inséré", sticky: false, detail: "Pour modifier : « corrige… »" });
    expect(screen.getByText("Pour modifier : « corrige… »")).toBeInTheDocument();
    send("tolvek:error", "⚠ Micro indisponible");
    expect(screen.getByText("⚠ Micro indisponible")).toBeInTheDocument();
    expect(screen.queryByText("↓ Inséré")).toBeNull();
    await after(2_500);
    await after(1_500);
    expect(screen.queryByText("Mode assistant IA")).toBeNull();
    expect(screen.queryByText("↓ Inséré")).toBeNull();
    expect(screen.getByText("⚠ Micro indisponible")).toBeInTheDocument();
    await after(1_000);
    expect(screen.getByText("Transcription…")).toBeInTheDocument();
  });

  it("a plain string notice lasts 4 s; a recording drops every transient text at once", async () => {
    await mount();
    send("tolvek:deep-text", "Rien à corriger");
    expect(screen.getByText("Rien à corriger")).toBeInTheDocument();
    await after(3_999);
    expect(screen.getByText("Rien à corriger")).toBeInTheDocument();
    await after(1);
    expect(screen.queryByText("Rien à corriger")).toBeNull();

    send("tolvek:error", "Erreur réseau");
    send("tolvek:deep-text", "Note");
    send("tolvek:state", recording);
    expect(screen.queryByText("Erreur réseau")).toBeNull();
    expect(screen.queryByText("Note")).toBeNull();
    expect(screen.getByTestId("overlay-soundwave")).toBeInTheDocument();
  });

  it("renders the sticky preview with its edits until an empty notice clears it", async () => {
    await mount();
    send("tolvek:deep-text", {
      message: "remplace aspirine par paracétamol",
      sticky: true,
      container: { width: 640, height: 810 },
      edits: [
        {
          index: 1,
          kind: "replace",
          context: "Traitement :",
          contextTruncated: true,
          contextAfter: "matin et soir",
          contextAfterTruncated: false,
          segments: [
            { kind: "equal", text: "prendre " },
            { kind: "removed", text: "aspirine" },
            { kind: "added", text: "paracétamol" },
          ],
        },
      ],
    });
    expect(screen.getByTestId("overlay-preview-card")).toBeInTheDocument();
    expect(screen.getByText("Confirmer la modification")).toBeInTheDocument();
    expect(screen.getByText("Remplacement")).toBeInTheDocument();
    expect(screen.getByTestId("overlay-diff-body")).toHaveTextContent("…Traitement : prendre −aspirine+paracétamol matin et soir");
    expect(screen.getByTestId("overlay-diff-removed")).toHaveTextContent("−aspirine");
    expect(screen.getByTestId("overlay-diff-added")).toHaveTextContent("+paracétamol");
    expect(screen.getByTestId("overlay-preview-hint")).toHaveTextContent(
      "Ctrl+⏎ appliquer · Ctrl+. annuler · SpeechMike F1/F2 · ou dites « applique » / « annule »",
    );
    await after(10_000);
    expect(screen.getByTestId("overlay-preview-card")).toBeInTheDocument();

    send("tolvek:deep-text-collapse");
    expect(screen.getByTestId("overlay-preview-card").style.height).toBe("64px");
    send("tolvek:deep-text", { message: "", sticky: false });
    expect(screen.queryByTestId("overlay-preview-card")).toBeNull();
    expect(screen.getByTestId("overlay-status-pill")).toBeInTheDocument();
  });

  it.each([
    ["short content: the card's least height", 0, 320],
    ["content that fits", 500, 500],
    ["content taller than the room: the room", 1000, 810],
  ])("measures a preview unseen and answers the card's height: %s", async (_name, natural, height) => {
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(natural);
    await mount();
    send("tolvek:state", recording);
    send("tolvek:preview-measure", { id: 7, message: "remplace aspirine", edits: [], container: { width: 640, height: 810 } });
    await after(0);
    expect(bridge.emitted.filter((e) => e.event === "tolvek:preview-height").map((e) => e.payload)).toEqual([{ id: 7, height }]);
    // The pill stays until the main window shows the preview; the measure is gone.
    expect(screen.getByTestId("overlay-status-pill")).toBeInTheDocument();
    expect(screen.queryByTestId("overlay-preview-card")).toBeNull();
    expect(screen.queryByTestId("overlay-preview-measure")).toBeNull();
  });

  it("aligns the card in the window at the state's position", async () => {
    await mount();
    send("tolvek:state", { ...recording, position: "top-right" });
    expect(screen.getByTestId("overlay-page").className).toMatch(/items-start/);
    expect(screen.getByTestId("overlay-page").className).toMatch(/justify-end/);
  });
});

describe("card rules", () => {
  it("shapes the wave around its centre, clamped to 0..1", () => {
    const bars = soundwaveBarLevels(1);
    expect(bars).toHaveLength(16);
    expect(bars[7]).toBeCloseTo(0.7 * (1 - 0.55 / 15));
    expect(bars[8]).toBeCloseTo(1 - 0.55 / 15);
    expect(bars[0]).toBeCloseTo(0.45);
    expect(soundwaveBarLevels(3)).toEqual(bars);
    expect(soundwaveBarLevels(-1).every((value) => value === 0)).toBe(true);
    expect(soundwaveBarLevels(0.5, 1)).toEqual([0.5]);
  });

  it.each([
    [0, 810, 320, false],
    [0, 100, 64, false],
    [0, 40, 40, false],
    [200, 810, 320, false],
    [500, 810, 500, false],
    [1200, 810, 810, true],
    [500, 250, 250, true],
  ])("content %i in %i gives %i (overflowing %s)", (natural, available, height, overflowing) => {
    expect(fitPreviewHeight(natural, available)).toEqual({ height, overflowing });
  });
});
