// The consultation's controller over fakes of its capture, client, AI and
// history: its states, its retries, its cancels and what it delivers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SYSTEM_AUDIO_UNAVAILABLE } from "@/features/recognition";
import { AssistantOutputRejectedError } from "../../ai/guard";
import { AMBIENT_RECOVERABLE_MESSAGE, ambientRecoveryKey, ambientStore } from "../../stores/ambient-store";
import { AMBIENT_TEXTS } from "../ambient-controller";
import { deferred, NO_SOUND, setUp } from "./controller-fixture";

const state = () => ambientStore.getState();
/** A consultation started from document Y's page, with its in-app session. */
const OWN = { documentId: "doc-y", activityId: "session-doc-y" };
const recovery = () => sessionStorage.getItem(ambientRecoveryKey());

beforeEach(() => {
  ambientStore.setState(ambientStore.getInitialState(), true);
  sessionStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("a consultation from start to observation", () => {
  it("listens, keeps a recovery record, then transcribes, saves, delivers and notifies", async () => {
    const { controller, deps, env, advance } = setUp();
    await controller.start();
    expect(state().status).toBe("listening");
    expect(state().modelName).toBe("Consultation générale");
    expect(JSON.parse(recovery()!)).toMatchObject({ recordingSessionId: "session-1" });
    expect(deps.audioCapture.start).toHaveBeenCalledWith(null, false);

    advance(65);
    await controller.finish();
    expect(state()).toMatchObject({
      status: "success",
      rawTranscript: "bonjour docteur",
      observationText: "Observation : bonjour docteur",
      recordId: "record-1",
      durationSec: 65,
    });
    expect(deps.history.update).toHaveBeenCalledWith("record-1", {
      finalText: "Observation : bonjour docteur",
      mode: "ambient_transcription",
    });
    expect(env.deliver).toHaveBeenCalledTimes(1);
    expect(env.deliver).toHaveBeenCalledWith("Observation : bonjour docteur", "record-1", { documentId: null, activityId: null });
    expect(env.notify).toHaveBeenCalledWith("Velkaro Tolvek", "Observation livrée dans le document");
    expect(env.invalidateRecord).toHaveBeenCalledWith("record-1");
    expect(state().historyVersion).toBe(1);
    expect(env.bumpDictationHistory).toHaveBeenCalledTimes(1);
    expect(recovery()).toBeNull();
    expect(deps.wait).not.toHaveBeenCalled();
  });

  it.each([
    ["fails twice, delivered on the second retry", [new Error("a"), new Error("b"), "enfin"], "success", [400, 1200]],
    ["fails three times: the error, the recording kept", [new Error("a"), new Error("b"), new Error("réseau coupé")], "error", [400, 1200]],
    ["sent no sound: the no-sound text, no retry", [new Error(NO_SOUND)], "error", []],
  ] as const)("a transcription that %s", async (_name, transcripts, status, delays) => {
    const { controller, deps, env } = setUp({ transcripts: [...transcripts] });
    await controller.start();
    await controller.finish();
    expect(state().status).toBe(status);
    expect(deps.wait.mock.calls.map(([ms]) => ms)).toEqual(delays);
    expect(deps.voiceRecognition.retryTranscription).toHaveBeenCalledTimes(delays.length);
    for (const [mode, id] of deps.voiceRecognition.retryTranscription.mock.calls as unknown as Array<[string, string]>) {
      expect([mode, id]).toEqual(["ambient_transcription", "session-1"]);
    }
    if (status === "error") {
      expect(state().errorMessage).toBe((transcripts.at(-1) as Error).message);
      expect(recovery()).not.toBeNull();
      expect(env.deliver).not.toHaveBeenCalled();
      expect(env.notify).toHaveBeenCalledWith("Velkaro Tolvek", "Impossible de générer l’observation — ouvrir Tolvek");
    } else {
      expect(state().observationText).toBe("Observation : enfin");
      expect(env.deliver).toHaveBeenCalledTimes(1);
    }
  });

  it.each([
    ["a blank answer", async () => ({ observationText: "  " })],
    [
      "an empty answer the backend refused",
      async () => Promise.reject(new AssistantOutputRejectedError("empty_output", "ambient-observation")),
    ],
  ])("%s shows that no observation was drafted and saves nothing", async (_name, answer) => {
    const { controller, deps, env } = setUp();
    deps.observation.generateObservation.mockImplementation(answer);
    await controller.start();
    await controller.finish();
    expect(state()).toMatchObject({ status: "error", errorMessage: "Aucune observation générée. Réessayez dans un instant." });
    expect(deps.history.update).not.toHaveBeenCalled();
    expect(env.deliver).not.toHaveBeenCalled();
  });

  it("a failed history write still delivers the observation and says it was not saved", async () => {
    const { controller, deps, env } = setUp();
    deps.history.update.mockRejectedValue(new Error("500"));
    await controller.start();
    await controller.finish();
    expect(state().status).toBe("success");
    expect(env.deliver).toHaveBeenCalledTimes(1);
    expect(env.toastNotSaved).toHaveBeenCalledTimes(1);
  });
});

describe("cancelling", () => {
  it.each([
    ["20 s in: discarded without asking", 20, true, "idle", false],
    ["31 s in, the physician says no: still listening", 31, false, "listening", true],
    ["31 s in, the physician says yes: discarded", 31, true, "idle", true],
  ] as const)("while listening, %s", async (_name, seconds, answer, status, asked) => {
    const { controller, env, log, advance } = setUp({ confirm: answer });
    await controller.start(OWN);
    advance(seconds);
    await controller.cancel();
    expect(state().status).toBe(status);
    expect(env.confirm).toHaveBeenCalledTimes(asked ? 1 : 0);
    if (status === "idle") {
      expect(log).toEqual(["capture start", "capture stop", "discard", "abandon live"]);
      expect(recovery()).toBeNull();
    } else {
      expect(log).toEqual(["capture start"]);
    }
  });

  it("during the generation: the recording can be retried, and the late result is dropped", async () => {
    const { controller, deps, env } = setUp();
    const answer = deferred<{ observationText: string }>();
    deps.observation.generateObservation.mockReturnValue(answer.promise);
    await controller.start();
    const finishing = controller.finish();
    await vi.waitFor(() => expect(deps.observation.generateObservation).toHaveBeenCalled());
    await controller.cancel();
    expect(state()).toMatchObject({ status: "error", errorMessage: AMBIENT_TEXTS.interrupted });
    answer.resolve({ observationText: "trop tard" });
    await finishing;
    expect(state()).toMatchObject({ status: "error", errorMessage: AMBIENT_TEXTS.interrupted });
    expect(env.deliver).not.toHaveBeenCalled();
    expect(recovery()).not.toBeNull();
  });

  it("from the error or the observation: back to idle, the live session let go from the error", async () => {
    const { controller, env } = setUp({ transcripts: [new Error(NO_SOUND)] });
    await controller.start(OWN);
    await controller.finish();
    await controller.cancel();
    expect(state().status).toBe("idle");
    expect(env.abandonLive).toHaveBeenCalledExactlyOnceWith("session-doc-y", undefined);
  });
});

describe("a start whose microphone fails", () => {
  it("lets the server recording go and offers a new start, not a transcription of audio it never had", async () => {
    const { controller, deps } = setUp();
    deps.audioCapture.start.mockRejectedValueOnce(new Error("Aucun microphone détecté."));
    expect(await controller.start(OWN)).toBe(false);
    expect(deps.voiceRecognition.discardRecording).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({ status: "error", errorMessage: "Aucun microphone détecté.", recordingSessionId: null });
    expect(recovery()).toBeNull();
    // « Réessayer » starts again, for the same document and session.
    deps.voiceRecognition.getRecordingSessionId.mockReturnValueOnce(null as never);
    await controller.retry();
    expect(state()).toMatchObject({ status: "listening", ...OWN });
  });
});

describe("a capture or link failure while listening", () => {
  it("stops the microphone, keeps the recording, and the retry transcribes it", async () => {
    const { controller, deps, env, log, captureError } = setUp();
    await controller.start();
    captureError(new Error("La capture du micro s’est interrompue."));
    expect(state()).toMatchObject({ status: "error", errorMessage: "La capture du micro s’est interrompue." });
    expect(log).toContain("capture stop");
    expect(log).not.toContain("discard");
    expect(recovery()).not.toBeNull();

    await controller.retry();
    expect(deps.voiceRecognition.retryTranscription).toHaveBeenCalledWith("ambient_transcription", "session-1");
    expect(state().status).toBe("success");
    expect(env.deliver).toHaveBeenCalledTimes(1);
  });

  it("a page that goes away while listening closes the microphone and keeps the recording for the next page", async () => {
    const { controller, log } = setUp();
    await controller.start();
    controller.leavePage();
    await Promise.resolve();
    expect(log).toContain("capture stop");
    expect(log).not.toContain("discard");
    expect(JSON.parse(recovery()!)).toMatchObject({ recordingSessionId: "session-1" });
  });

  it("a missing computer sound is only a toast: the microphone goes on", async () => {
    const { controller, env, log, captureError } = setUp();
    await controller.start();
    const missing = new Error("Le son de l’ordinateur n’arrive pas.");
    missing.name = SYSTEM_AUDIO_UNAVAILABLE;
    captureError(missing);
    expect(state().status).toBe("listening");
    expect(log).toEqual(["capture start"]);
    expect(env.toast).toHaveBeenCalledWith(expect.objectContaining({ title: "Téléconsultation", description: missing.message }));
  });

  it("a recognition error does the same as a capture error", async () => {
    const { controller, log, clientCallbacks } = setUp();
    await controller.start();
    clientCallbacks().onError?.(new Error("Connexion perdue."));
    expect(state()).toMatchObject({ status: "error", errorMessage: "Connexion perdue." });
    expect(log).toContain("capture stop");
  });
});

describe("regenerating and retrying", () => {
  it("a regeneration while one runs is ignored: one delivery, one history write", async () => {
    const { controller, deps, env } = setUp();
    await controller.start();
    await controller.finish();
    deps.history.update.mockClear();
    env.deliver.mockClear();
    const answer = deferred<{ observationText: string }>();
    deps.observation.generateObservation.mockReturnValue(answer.promise);
    const first = controller.regenerate("t2");
    const second = controller.regenerate();
    answer.resolve({ observationText: "Observation pédiatrique" });
    await Promise.all([first, second]);
    expect(deps.observation.generateObservation).toHaveBeenCalledTimes(2);
    expect(env.deliver).toHaveBeenCalledTimes(1);
    expect(deps.history.update).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({
      status: "success",
      observationText: "Observation pédiatrique",
      modelName: "Pédiatrie",
      selectedModelId: "t2",
    });
  });

  it("without a raw transcript, a regeneration says so and changes nothing", async () => {
    const { controller, env } = setUp();
    await controller.regenerate();
    expect(state().status).toBe("idle");
    expect(env.toast).toHaveBeenCalledWith(expect.objectContaining({ title: "Régénération impossible" }));
  });

  it("after a reload, the recovery record offers the retry, which transcribes the kept recording", async () => {
    sessionStorage.setItem(
      ambientRecoveryKey(),
      JSON.stringify({ recordingSessionId: "session-old", durationSec: 90, modelName: "Pédiatrie" }),
    );
    const { controller, deps, env } = setUp();
    deps.voiceRecognition.getRecordingSessionId.mockReturnValue(null as never);
    controller.recover();
    expect(state()).toMatchObject({ status: "error", errorMessage: AMBIENT_RECOVERABLE_MESSAGE, durationSec: 90, modelName: "Pédiatrie" });
    await controller.retry();
    expect(deps.voiceRecognition.retryTranscription).toHaveBeenCalledWith("ambient_transcription", "session-old");
    expect(state().status).toBe("success");
    expect(env.deliver).toHaveBeenCalledTimes(1);
    expect(recovery()).toBeNull();
  });
});

describe("refining the observation", () => {
  it("runs one instruction at a time: a second one while the first runs is refused, the first one's result stays", async () => {
    const { controller, deps } = setUp();
    await controller.start();
    await controller.finish();
    const first = deferred<{ observationText: string }>();
    deps.observation.refineObservation.mockReturnValueOnce(first.promise);
    const running = controller.sendInstruction("ajoute la tension");
    expect(state().instructionSending).toBe(true);
    expect(await controller.sendInstruction("retire la conclusion")).toBe(false);
    first.resolve({ observationText: "Observation avec tension" });
    expect(await running).toBe(true);
    expect(deps.observation.refineObservation).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({ observationText: "Observation avec tension", instructionSending: false });
  });

  it.each([
    ["an empty answer", async () => ({ observationText: "" }), "rejected", null],
    ["an unchanged answer", async (observation: string) => ({ observationText: ` ${observation} ` }), "rejected", null],
    ["a changed answer", async () => ({ observationText: "Observation corrigée" }), "accepted", "Observation corrigée"],
    ["a failure", async () => Promise.reject(new Error("502")), "rejected", null],
  ] as const)("%s", async (_name, answer, feedback, saved) => {
    const { controller, deps, env } = setUp();
    await controller.start();
    await controller.finish();
    deps.history.update.mockClear();
    const before = state().observationText;
    deps.observation.refineObservation.mockImplementation(answer);
    await controller.sendInstruction("remplace toux par fièvre");
    expect(state().instructionFeedback).toBe(feedback);
    if (saved) {
      expect(state().observationText).toBe(saved);
      expect(deps.history.update).toHaveBeenCalledWith("record-1", { finalText: saved, mode: "ambient_transcription" });
      expect(env.copy).toHaveBeenCalledWith(saved);
      expect(state().clipboardCopiedAt).toBe(42);
    } else {
      expect(state().observationText).toBe(before);
      expect(deps.history.update).not.toHaveBeenCalled();
      expect(env.copy).not.toHaveBeenCalled();
    }
  });
});
