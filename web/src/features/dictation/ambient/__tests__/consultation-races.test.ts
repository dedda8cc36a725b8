// The consultation against the world changing under it: each answer is held
// with a deferred promise, something happens meanwhile, and the answer must
// land only where its own consultation belongs.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createActivity, type Activity } from "@/shared/model";
import { createDelivery } from "../../controller/delivery";
import { setActiveDocumentTarget } from "../../controller/document-target";
import { fakeDocumentTarget } from "../../controller/__tests__/fake-target";
import { ambientRecoveryKey, ambientStore, type ConsultationTarget } from "../../stores/ambient-store";
import { documentActivityStore } from "../../stores/document-activity-store";
import { deliverAmbientObservation } from "../ambient-delivery";
import { claimConsultationSeat, releaseConsultationSeat, seatTakenMessage } from "../consultation-seat";
import { AMBIENT_TEXTS } from "../ambient-controller";
import { deferred, setUp } from "./controller-fixture";

const state = () => ambientStore.getState();
const recovery = () => sessionStorage.getItem(ambientRecoveryKey());

function session(id: string, mode: Activity["mode"], documentId: string): Activity {
  return createActivity({
    id,
    mode,
    surface: "in-app",
    workstationId: "ws",
    workstationKind: "desktop",
    documentId,
    startedAt: "2026-01-01T10:00:00.000Z",
    seedText: "",
  });
}

/**
 * The window's sessions, as the delivery sees them: an assistant dictation
 * in document X and the consultation of document Y, both live.
 */
function twoSessions() {
  const live = new Map<string, Activity>([
    ["assistant-x", session("assistant-x", "assistant", "doc-x")],
    ["consult-y", session("consult-y", "consultation", "doc-y")],
  ]);
  const writes: Array<[string, string]> = [];
  const stopped: string[] = [];
  const delivery = createDelivery({
    orchestrator: {
      getActivity: (id) => live.get(id) ?? null,
      getLiveInAppClassic: () => live.get("assistant-x") ?? null,
      getLiveInAppAmbient: () => live.get("consult-y") ?? null,
      applyLiveText: async (id, text) => {
        writes.push([id, text]);
        return live.get(id)!;
      },
      stop: async (id) => {
        stopped.push(id);
        live.delete(id);
      },
    },
    assistant: {
      proposeEdits: async () => ({ edits: [], origin: "edits" }),
      editDocument: async (text) => text,
      restructure: async () => "",
    },
    toast: () => undefined,
  });
  return { delivery, writes, stopped, live };
}

/** Starts the consultation, then finishes it with its observation held until the test answers. */
async function finishHeld({ controller, deps }: ReturnType<typeof setUp>, target: ConsultationTarget) {
  const answer = deferred<{ observationText: string }>();
  deps.observation.generateObservation.mockReturnValueOnce(answer.promise);
  await controller.start(target);
  const finishing = controller.finish();
  await vi.waitFor(() => expect(deps.observation.generateObservation).toHaveBeenCalled());
  return { answer, finishing };
}

beforeEach(() => {
  ambientStore.setState(ambientStore.getInitialState(), true);
  sessionStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  setActiveDocumentTarget(null);
  documentActivityStore.getState().resetForDocument();
  vi.restoreAllMocks();
});

describe("a consultation while the world changes", () => {
  it.each([
    {
      race: "an assistant dictation runs in X while Y's consultation ends: Y gets the observation, X is left alone",
      async run() {
        const sessions = twoSessions();
        const owner = setUp({ deliver: (text, recordId, target) => deliverAmbientObservation(text, recordId, target, sessions.delivery) });
        const { answer, finishing } = await finishHeld(owner, { documentId: "doc-y", activityId: "consult-y" });
        answer.resolve({ observationText: "Examen normal." });
        await finishing;
        expect(sessions.writes).toEqual([["consult-y", "Examen normal."]]);
        expect(sessions.stopped).toEqual(["consult-y"]);
        expect(sessions.live.has("assistant-x")).toBe(true);
        expect(state()).toMatchObject({ status: "success", deliveredTo: "document", activityId: null, documentId: "doc-y" });
      },
    },
    {
      race: "the physician opens Z while Y's observation is drafted: nothing reaches Z, it waits for Y",
      async run() {
        const sessions = twoSessions();
        sessions.live.delete("consult-y");
        const owner = setUp({ deliver: (text, recordId, target) => deliverAmbientObservation(text, recordId, target, sessions.delivery) });
        const { answer, finishing } = await finishHeld(owner, { documentId: "doc-y", activityId: null });
        const z = fakeDocumentTarget("doc-z", "Autre patient.");
        setActiveDocumentTarget(z.target);
        answer.resolve({ observationText: "Examen normal." });
        await finishing;
        expect(z.calls.observations).toEqual([]);
        expect(sessions.delivery.pendingObservationDocument()).toBe("doc-y");
        // Nothing was put in a document yet: the notice says where it is.
        expect(owner.env.notify).toHaveBeenCalledWith(AMBIENT_TEXTS.notifyTitle, AMBIENT_TEXTS.notifyKept);
      },
    },
    {
      race: "« Annuler » while the connection opens: nothing is recorded or captured after it, no recovery record",
      async run() {
        const { controller, deps } = setUp();
        const connected = deferred<undefined>();
        deps.voiceRecognition.connect.mockReturnValue(connected.promise);
        const starting = controller.start({ documentId: "doc-y", activityId: "consult-y" });
        await vi.waitFor(() => expect(deps.voiceRecognition.connect).toHaveBeenCalled());
        await controller.cancel();
        connected.resolve(undefined);
        expect(await starting).toBe(false);
        expect(deps.voiceRecognition.startRecording).not.toHaveBeenCalled();
        expect(deps.audioCapture.start).not.toHaveBeenCalled();
        expect(recovery()).toBeNull();
        expect(state().status).toBe("idle");
      },
    },
    {
      race: "the teleconsultation restart fails and so does the way back: the consultation ends as a failed capture",
      async run() {
        const { controller, deps, log } = setUp();
        await controller.start();
        deps.audioCapture.start.mockRejectedValue(new Error("Micro indisponible."));
        await controller.setTeleconsult(true);
        expect(state()).toMatchObject({ status: "error", errorMessage: "Micro indisponible." });
        expect(log).toContain("capture stop");
        // The server keeps the recording: the retry is offered.
        expect(recovery()).not.toBeNull();
      },
    },
    {
      race: "the teleconsultation restart fails: the earlier capture starts again and the consultation listens on",
      async run() {
        const { controller, deps } = setUp();
        await controller.start();
        deps.audioCapture.start.mockRejectedValueOnce(new Error("Son de l’ordinateur indisponible."));
        await controller.setTeleconsult(true);
        expect(deps.audioCapture.start).toHaveBeenLastCalledWith(null, false);
        expect(state()).toMatchObject({ status: "listening", listeningSystemAudio: false });
      },
    },
    {
      race: "cancel during the generation, « Abandonner », then a new start: the start runs and the old result goes nowhere",
      async run() {
        const owner = setUp();
        const { controller, env } = owner;
        const { answer: late, finishing } = await finishHeld(owner, { documentId: "doc-y", activityId: "consult-y" });
        await controller.cancel();
        expect(state()).toMatchObject({ status: "error", errorMessage: AMBIENT_TEXTS.interrupted });
        await controller.cancel();
        expect(env.abandonLive).toHaveBeenCalledWith("consult-y", undefined);
        expect(await controller.start({ documentId: "doc-y", activityId: "consult-y-2" })).toBe(true);
        expect(state()).toMatchObject({ status: "listening", activityId: "consult-y-2" });
        late.resolve({ observationText: "trop tard" });
        await finishing;
        expect(env.deliver).not.toHaveBeenCalled();
        expect(state().status).toBe("listening");
      },
    },
    {
      race: "a start refused while another consultation runs lets go of the session it was given",
      async run() {
        const { controller, env } = setUp();
        await controller.start({ documentId: "doc-y", activityId: "consult-y" });
        expect(await controller.start({ documentId: "doc-z", activityId: "consult-z" })).toBe(false);
        expect(env.abandonLive).toHaveBeenCalledExactlyOnceWith("consult-z");
        expect(state()).toMatchObject({ status: "listening", documentId: "doc-y" });
      },
    },
    {
      race: "the other window's consultation runs: the start is refused, saying where, and the session it was given is let go",
      async run() {
        const { controller, deps, env } = setUp();
        env.claimSeat.mockReturnValue(seatTakenMessage("ambient-widget"));
        expect(await controller.start({ documentId: "doc-y", activityId: "consult-y" })).toBe(false);
        expect(env.toast).toHaveBeenCalledWith(
          expect.objectContaining({ description: expect.stringContaining("la fenêtre de consultation") }),
        );
        expect(env.abandonLive).toHaveBeenCalledExactlyOnceWith("consult-y");
        expect(deps.voiceRecognition.connect).not.toHaveBeenCalled();
        expect(state().status).toBe("idle");
      },
    },
    {
      race: "the account changes while listening: the capture stops, the recording and its recovery record stay, the screen is cleared",
      async run() {
        const { controller, deps, env, log } = setUp();
        await controller.start({ documentId: "doc-y", activityId: "consult-y" });
        const scopeKey = ambientRecoveryKey();
        await controller.leaveAccount();
        expect(log).toEqual(["capture start", "capture stop", "disconnect", "abandon live"]);
        expect(deps.voiceRecognition.discardRecording).not.toHaveBeenCalled();
        expect(JSON.parse(sessionStorage.getItem(scopeKey)!)).toMatchObject({ recordingSessionId: "session-1", documentId: "doc-y" });
        expect(state()).toMatchObject({ status: "idle", documentId: null, observationText: "", rawTranscript: "" });
        expect(env.abandonLive).toHaveBeenCalledWith("consult-y", undefined);
      },
    },
    {
      race: "the account changes while the observation is drafted: it reaches no document and no screen",
      async run() {
        const owner = setUp();
        const { answer, finishing } = await finishHeld(owner, { documentId: "doc-y", activityId: "consult-y" });
        await owner.controller.leaveAccount();
        answer.resolve({ observationText: "Observation du patient précédent" });
        await finishing;
        expect(owner.env.deliver).not.toHaveBeenCalled();
        expect(state()).toMatchObject({ status: "idle", observationText: "" });
      },
    },
  ])("$race", async ({ run }) => {
    await run();
  });
});

describe("one consultation on this computer", () => {
  afterEach(() => localStorage.clear());

  it("the window that holds the seat keeps it until it gives it back; the other is told where it is", () => {
    expect(claimConsultationSeat("main")).toBeNull();
    expect(claimConsultationSeat("main")).toBeNull();
    expect(claimConsultationSeat("ambient-widget")).toBe(seatTakenMessage("main"));
    expect(seatTakenMessage("main")).toContain("la fenêtre principale");
    releaseConsultationSeat("ambient-widget");
    expect(claimConsultationSeat("ambient-widget")).toBe(seatTakenMessage("main"));
    releaseConsultationSeat("main");
    expect(claimConsultationSeat("ambient-widget")).toBeNull();
  });
});
