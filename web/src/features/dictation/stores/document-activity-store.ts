// The activity rail of the open document: one item per dictation session, of
// which at most one is live.
import { create } from "zustand";
import type { RecordMode } from "@/shared/model";
import { ACTIVITY_KIND_LABELS } from "./labels";

export type DocumentActivityStatus = "live" | "done" | "error";

export interface DocumentActivityItem {
  id: string;
  kind: RecordMode;
  summary: string;
  createdAt: string;
  status: DocumentActivityStatus;
  historyRecordId?: string;
}

export interface DocumentActivityState {
  activities: DocumentActivityItem[];
  liveActivityId: string | null;
  pendingDiffs: unknown;
  anonymousAlertDismissed: boolean;
  resetForDocument: () => void;
  setActivities: (list: DocumentActivityItem[]) => void;
  addActivity: (item: DocumentActivityItem) => void;
  startLiveActivity: (kind: RecordMode, id?: string) => string;
  completeLiveActivity: (summary: string, recordId?: string | null) => void;
  failLiveActivity: (summary?: string) => void;
  setPendingDiffs: (value: unknown) => void;
  dismissAnonymousAlert: () => void;
  resetAnonymousAlert: () => void;
}

export const LIVE_ACTIVITY_SUMMARY = "En cours…";

function newActivityId(): string {
  if (typeof globalThis.crypto?.randomUUID === "function") return globalThis.crypto.randomUUID();
  return `act-${Date.now()}`;
}

export const documentActivityStore = create<DocumentActivityState>()((set, get) => {
  const closeLive = (change: (item: DocumentActivityItem) => DocumentActivityItem) =>
    set((state) => ({
      activities: state.activities.map((item) => (item.id === state.liveActivityId ? change(item) : item)),
      liveActivityId: null,
    }));

  return {
    activities: [],
    liveActivityId: null,
    pendingDiffs: null,
    anonymousAlertDismissed: false,
    resetForDocument: () => set({ activities: [], liveActivityId: null, pendingDiffs: null }),
    setActivities: (list) => set({ activities: [...list] }),
    addActivity: (item) => set((state) => ({ activities: [{ ...item }, ...state.activities.filter((other) => other.id !== item.id)] })),
    startLiveActivity: (kind, id) => {
      const liveId = id ?? newActivityId();
      const existing = get().activities.some((item) => item.id === liveId);
      set((state) => ({
        activities: existing
          ? state.activities.map((item) => (item.id === liveId ? { ...item, kind, status: "live" as const } : item))
          : [
              { id: liveId, kind, summary: LIVE_ACTIVITY_SUMMARY, createdAt: new Date().toISOString(), status: "live" as const },
              ...state.activities.filter((item) => item.status !== "live"),
            ],
        liveActivityId: liveId,
      }));
      return liveId;
    },
    completeLiveActivity: (summary, recordId) =>
      closeLive((item) => ({ ...item, status: "done", summary, ...(recordId ? { historyRecordId: recordId } : {}) })),
    failLiveActivity: (summary) =>
      closeLive((item) => ({ ...item, status: "error", summary: summary ?? `${ACTIVITY_KIND_LABELS[item.kind]} interrompue` })),
    setPendingDiffs: (value) => set({ pendingDiffs: value }),
    dismissAnonymousAlert: () => set({ anonymousAlertDismissed: true }),
    resetAnonymousAlert: () => set({ anonymousAlertDismissed: false }),
  };
});
