// Processing a kept recording as a consultation runs as the window's
// consultation: it waits for a running one to end, a cancel drops it, and a
// retry after that cancel delivers once.
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AMBIENT_TEXTS } from "../ambient-controller";
import { deferred, setUp } from "./controller-fixture";
import type { HistoryEntry } from "@/features/history";
import type { ObservableOrchestrator } from "../../session/orchestrator";
import { ambientStore, type AmbientStatus } from "../../stores/ambient-store";
import { PROCESS_TEXTS, useProcessRecordAsConsultation } from "../process-record";
import type { AmbientResult } from "../pipeline";

const keptAudio = vi.hoisted(() => ({ run: null as null | (() => Promise<AmbientResult & { source: "audio" }>) }));
vi.mock("../pipeline", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../pipeline")>()),
  regenerateFromKeptAudio: () => keptAudio.run!(),
}));

const entry = {
  id: "rec-1",
  mode: "voice_dictation",
  rawTranscript: "toux depuis trois jours",
  finalText: "",
  language: "fr-FR",
  createdAt: "2026-01-01T10:00:00.000Z",
  durationSeconds: 12,
} as HistoryEntry;

afterEach(() => ambientStore.setState(ambientStore.getInitialState(), true));

describe("useProcessRecordAsConsultation", () => {
  it.each<AmbientStatus>(["listening", "generating"])("is refused while a consultation is %s, and leaves it alone", async (status) => {
    const startInApp = vi.fn();
    const orchestrator = { startInApp } as unknown as ObservableOrchestrator;
    const wrapper = ({ children }: { children: ReactNode }) => <MemoryRouter>{children}</MemoryRouter>;
    const { result } = renderHook(() => useProcessRecordAsConsultation(orchestrator), { wrapper });
    ambientStore.setState({ status, rawTranscript: "consultation en cours" });
    await act(() => result.current.process(entry));
    expect(startInApp).not.toHaveBeenCalled();
    expect(result.current.error).toBe(PROCESS_TEXTS.consultationRunning);
    expect(ambientStore.getState()).toMatchObject({ status, rawTranscript: "consultation en cours" });
  });
});

describe("a kept recording processed as the window's consultation", () => {
  it("« Annuler » during the generation drops its observation; « Relancer » then delivers it once, into the new document", async () => {
    const startInApp = vi.fn(async () => ({ status: "started" as const, activityId: "act-new", documentId: "doc-new" }));
    const orchestrator = { startInApp } as unknown as ObservableOrchestrator;
    const owner = setUp();
    const held = deferred<AmbientResult & { source: "audio" }>();
    keptAudio.run = () => held.promise;
    const wrapper = ({ children }: { children: ReactNode }) => <MemoryRouter>{children}</MemoryRouter>;
    const { result } = renderHook(() => useProcessRecordAsConsultation(orchestrator, owner.controller), { wrapper });
    const processing = act(() => result.current.process(entry));
    await vi.waitFor(() =>
      expect(ambientStore.getState()).toMatchObject({ status: "generating", documentId: "doc-new", activityId: "act-new" }),
    );
    ambientStore.getState().beginGenerating("toux depuis trois jours", 12);
    await owner.controller.cancel();
    expect(ambientStore.getState()).toMatchObject({ status: "error", errorMessage: AMBIENT_TEXTS.interrupted });
    held.resolve({ rawTranscript: "toux depuis trois jours", observationText: "Observation tardive", recordId: "rec-1", source: "audio" });
    await processing;
    expect(owner.env.deliver).not.toHaveBeenCalled();
    expect(ambientStore.getState().status).toBe("error");

    await owner.controller.retry();
    expect(owner.env.deliver).toHaveBeenCalledExactlyOnceWith(expect.any(String), "rec-1", {
      documentId: "doc-new",
      activityId: "act-new",
    });
    expect(ambientStore.getState().status).toBe("success");
  });
});
