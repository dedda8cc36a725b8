// A local journal of how voice edits end: counts and the latest events, by
// code only, never any text. The settings show it.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { safeLocalStorage } from "@/shared/lib";

export const DIAGNOSTIC_EVENT_LIMIT = 50;
export const DEEP_TEXT_DIAGNOSTICS_KEY = "tolvek-deep-text-diagnostics";

export interface DiagnosticEvent {
  at: number;
  issue: string;
  durationMs?: number;
}

interface DiagnosticsState {
  counts: Record<string, number>;
  events: DiagnosticEvent[];
  recordIssue(issue: string, durationMs?: number): void;
  reset(): void;
}

export const deepTextDiagnosticsStore = create<DiagnosticsState>()(
  persist(
    (set) => ({
      counts: {},
      events: [],
      recordIssue: (issue, durationMs) =>
        set((state) => ({
          counts: { ...state.counts, [issue]: (state.counts[issue] ?? 0) + 1 },
          events: [{ at: Date.now(), issue, ...(durationMs === undefined ? {} : { durationMs }) }, ...state.events].slice(
            0,
            DIAGNOSTIC_EVENT_LIMIT,
          ),
        })),
      reset: () => set({ counts: {}, events: [] }),
    }),
    {
      name: DEEP_TEXT_DIAGNOSTICS_KEY,
      storage: createJSONStorage(() => safeLocalStorage),
      partialize: (state) => ({ counts: state.counts, events: state.events }),
    },
  ),
);

export function recordDeepTextIssue(issue: string, durationMs?: number): void {
  try {
    deepTextDiagnosticsStore.getState().recordIssue(issue, durationMs);
  } catch (error) {
    console.warn("[tolvek:deep-text] journal de diagnostic indisponible", error);
  }
}
