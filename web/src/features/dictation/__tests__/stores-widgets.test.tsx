import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ambientRecoveryKey, ambientStore, readAmbientRecovery } from "../stores/ambient-store";
import { documentActivityStore } from "../stores/document-activity-store";
import { outOfAppRefusalMessage, railTabForMode, startRefusalMessage } from "../stores/labels";
import { occupancyStealStore } from "../stores/occupancy-steal-store";
import { AmbientWave } from "../widgets/ambient-wave";
import { elapsedSeconds, formatElapsed } from "../widgets/elapsed";
import { InstructionComposer } from "../widgets/instruction-composer";
import { OccupancyStealDialog } from "../widgets/occupancy-steal-dialog";
import { loadSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

const holder = {
  workstationId: "ws-web-mobile",
  workstationKind: "web-mobile",
  mode: "dictation" as const,
  surface: "in-app" as const,
  activityId: "a",
};

beforeEach(() => {
  sessionStorage.clear();
  documentActivityStore.getState().resetForDocument();
  ambientStore.getState().cancelToIdle();
  occupancyStealStore.getState().cancel();
});

describe("the activity rail across an account switch", () => {
  it("is emptied when another account signs in, so the previous account's sessions are not shown", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const session = await loadSession();
    const { documentActivityStore: rail } = await import("../index");
    session.watchStorageScope();
    session.authStore.getState().setTokens(userToken("u-a"), "r-a");
    rail
      .getState()
      .setActivities([
        { id: "old", kind: "voice_dictation", summary: "Patient de A", createdAt: "2025-01-01T10:00:00.000Z", status: "done" },
      ]);
    rail.getState().startLiveActivity("assistant", "live-a");
    rail.getState().setPendingDiffs({ instruction: "raccourcir", edits: [] });

    session.authStore.getState().setTokens(userToken("u-b"), "r-b");
    expect(rail.getState()).toMatchObject({ activities: [], liveActivityId: null, pendingDiffs: null });
    await session.sessionTasksSettled();
    vi.restoreAllMocks();
  });
});

describe("documentActivityStore", () => {
  it("keeps one live item, completes or fails it, and puts added items first", () => {
    const store = documentActivityStore.getState;
    const first = store().startLiveActivity("voice_dictation", "one");
    expect(store().activities[0]).toMatchObject({ id: "one", summary: "En cours…", status: "live" });
    store().startLiveActivity("assistant", "two");
    expect(store().activities.map((item) => item.id)).toEqual(["two"]);
    store().completeLiveActivity("Texte dicté", "rec-1");
    expect(store()).toMatchObject({
      liveActivityId: null,
      activities: [{ id: "two", status: "done", summary: "Texte dicté", historyRecordId: "rec-1" }],
    });

    store().startLiveActivity("ambient_transcription", "three");
    store().failLiveActivity();
    expect(store().activities[0]).toMatchObject({ id: "three", status: "error", summary: "Consultation interrompue" });
    store().startLiveActivity("voice_dictation", "three");
    expect(store().activities[0]).toMatchObject({ id: "three", status: "live", kind: "voice_dictation" });
    store().failLiveActivity("Dictée sans transcription");
    expect(store().activities[0]!.summary).toBe("Dictée sans transcription");

    store().addActivity({ id: "two", kind: "assistant", summary: "Mis à jour", createdAt: "t", status: "done" });
    expect(store().activities.map((item) => [item.id, item.summary])).toEqual([
      ["two", "Mis à jour"],
      ["three", "Dictée sans transcription"],
    ]);
    expect(first).toBe("one");
  });
});

describe("ambientStore and its recovery record", () => {
  const stored = () => JSON.parse(sessionStorage.getItem(ambientRecoveryKey()) ?? "null");

  it("keeps the recovery record while a session can still be transcribed again, and drops it after", () => {
    const store = ambientStore.getState;
    store().startListening("Cardio", true);
    expect(store()).toMatchObject({ status: "listening", modelName: "Cardio", listeningSystemAudio: true });
    store().setRecordingSessionId("rs-1");
    expect(stored()).toEqual({ recordingSessionId: "rs-1", durationSec: 0, modelName: "Cardio", documentId: null, activityId: null });
    store().setAudioLevel(0.6, { mic: 0.4, system: 0.6 });
    store().beginGenerating("transcription", 42);
    expect(store()).toMatchObject({ status: "generating", audioLevel: 0, audioLevelMic: 0, listeningStartedAt: null });
    expect(stored()).toMatchObject({ durationSec: 42 });
    store().setError("Échec");
    expect(stored()).toMatchObject({ recordingSessionId: "rs-1" });
    expect(readAmbientRecovery()).toEqual({
      recordingSessionId: "rs-1",
      durationSec: 42,
      modelName: "Cardio",
      documentId: null,
      activityId: null,
    });
    store().setSuccess({ observationText: "Obs.", recordId: "rec-1", clipboardCopiedAt: null });
    expect(stored()).toBeNull();
  });

  it("restores a recoverable session and returns to idle keeping the chosen template", () => {
    const store = ambientStore.getState;
    store().restoreRecoverable({ recordingSessionId: "rs-2", durationSec: 12, modelName: "Pédiatrie", documentId: null, activityId: null });
    expect(store()).toMatchObject({
      status: "error",
      errorMessage: "La transcription précédente a échoué. L’enregistrement est encore disponible : vous pouvez relancer.",
    });
    store().bumpHistoryVersion();
    store().resetToIdle();
    expect(store()).toMatchObject({ status: "idle", modelName: "Auto", recordingSessionId: null, historyVersion: 1 });
    store().setSelectedModelId("tpl-1");
    store().setModelName("Pédiatrie");
    store().resetToIdle();
    expect(store()).toMatchObject({ selectedModelId: "tpl-1", modelName: "Pédiatrie" });
  });

  it.each([
    ["nothing stored", null, null],
    ["no session id", { durationSec: 3 }, null],
    [
      "defaults filled",
      { recordingSessionId: "rs" },
      { recordingSessionId: "rs", durationSec: 0, modelName: "Auto", documentId: null, activityId: null },
    ],
    ["not JSON", "{", null],
  ])("reads the recovery record: %s", (_label, value, expected) => {
    if (value !== null) sessionStorage.setItem(ambientRecoveryKey(), typeof value === "string" ? value : JSON.stringify(value));
    expect(readAmbientRecovery()).toEqual(expected);
  });
});

describe("labels and times", () => {
  it.each([
    [
      { status: "occupancy-conflict" as const },
      "Une dictée est déjà en cours sur un autre poste : ça va couper l’autre poste.",
      "Une dictée est déjà en cours sur un autre poste : ça va couper l’autre poste.",
    ],
    [{ status: "already-recording" as const }, "Une dictée est déjà en cours.", "Une dictée est déjà en cours."],
    [
      { status: "in-app-controls-disabled" as const },
      "Les commandes in-app sont indisponibles pendant une dictée hors application.",
      "Une dictée est déjà en cours.",
    ],
  ])("refusal texts for %o", (result, inApp, outOfApp) => {
    expect(startRefusalMessage(result)).toBe(inApp);
    expect(outOfAppRefusalMessage(result)).toBe(outOfApp);
  });

  it("maps modes to rail tabs and formats elapsed times", () => {
    expect([railTabForMode("consultation"), railTabForMode("assistant"), railTabForMode("?")]).toEqual([
      "consultation",
      "dictation",
      "dictation",
    ]);
    expect([0, 9, 61, 3600 + 5].map(formatElapsed)).toEqual(["00:00", "00:09", "01:01", "60:05"]);
    expect([elapsedSeconds(null), elapsedSeconds(1_000, 3_999)]).toEqual([0, 2]);
  });
});

describe("OccupancyStealDialog", () => {
  it.each([
    ["Continuer", 1],
    ["Annuler", 0],
  ])("%s runs the pending start %i time(s) and closes", async (button, runs) => {
    const resume = vi.fn();
    render(<OccupancyStealDialog />);
    act(() => occupancyStealStore.getState().requestSteal(holder, resume));
    expect(screen.getByText("Dictée déjà en cours")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: button }));
    expect(resume).toHaveBeenCalledTimes(runs);
    expect(occupancyStealStore.getState().occupant).toBeNull();
    expect(screen.queryByText("Dictée déjà en cours")).not.toBeInTheDocument();
  });
});

describe("InstructionComposer", () => {
  it("sends the trimmed text and clears the field unless the handler refuses it", async () => {
    const onSend = vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(undefined);
    render(<InstructionComposer onSend={onSend} feedback="rejected" />);
    const input = screen.getByTestId("ambient-instruction-input");
    const send = screen.getByTestId("ambient-send-instruction");
    expect(send).toBeDisabled();
    await userEvent.type(input, "  ajoute la tension  ");
    await userEvent.click(send);
    expect(onSend).toHaveBeenLastCalledWith("ajoute la tension");
    expect(input).toHaveValue("  ajoute la tension  ");
    await userEvent.click(send);
    expect(input).toHaveValue("");
    expect(screen.getByText("Instruction refusée. Reformulez ou réessayez.")).toBeInTheDocument();
  });

  it.each([
    [{ sending: true }, "Application…"],
    [{ dictating: true }, "Envoyer l’instruction"],
    [{ disabled: true }, "Envoyer l’instruction"],
  ])("cannot send while %o", (state, label) => {
    render(<InstructionComposer onSend={vi.fn()} {...state} onDictate={vi.fn()} />);
    fireEvent.change(screen.getByTestId("ambient-instruction-input"), { target: { value: "x" } });
    expect(screen.getByTestId("ambient-send-instruction")).toBeDisabled();
    expect(screen.getByTestId("ambient-send-instruction")).toHaveTextContent(label);
  });
});

describe("AmbientWave", () => {
  it("shows single-tone or alternating bars, and follows the store's levels while live", () => {
    const { rerender } = render(<AmbientWave level={0.5} barCount={4} />);
    const wave = screen.getByTestId("ambient-wave");
    expect([...wave.children].map((bar) => bar.getAttribute("data-tone"))).toEqual(["mono", "mono", "mono", "mono"]);
    expect(wave).toHaveAttribute("data-mic-level", "0.500");
    act(() => ambientStore.getState().setAudioLevel(0.8, { mic: 0.25, system: 0.8 }));
    expect(wave).toHaveAttribute("data-mic-level", "0.250");
    expect(wave).toHaveAttribute("data-sys-level", "0.800");

    rerender(<AmbientWave level={0.1} systemLevel={0.2} dual live={false} barCount={4} />);
    expect([...wave.children].map((bar) => bar.getAttribute("data-tone"))).toEqual(["mic", "system", "mic", "system"]);
    act(() => ambientStore.getState().setAudioLevel(0.9));
    expect(wave).toHaveAttribute("data-mic-level", "0.100");
    expect((wave.children[0] as HTMLElement).style.transform).toBe("scaleY(0.100)");
  });
});
