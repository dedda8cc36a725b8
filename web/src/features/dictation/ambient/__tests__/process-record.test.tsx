// Processing a kept recording as a consultation shares the window's
// consultation state: it waits for a running consultation to end.
import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HistoryEntry } from "@/features/history";
import type { ObservableOrchestrator } from "../../session/orchestrator";
import { ambientStore, type AmbientStatus } from "../../stores/ambient-store";
import { PROCESS_TEXTS, useProcessRecordAsConsultation } from "../process-record";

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
