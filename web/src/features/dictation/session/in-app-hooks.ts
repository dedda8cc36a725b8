// The hooks with which the home screen and the document page start and follow
// in-app sessions. They hold no state of their own: the orchestrator does.
import { useCallback, useEffect, useRef, useSyncExternalStore } from "react";
import { useNavigate } from "react-router";
import type { Activity, DictationMode } from "@/shared/model";
import { toast } from "@/shared/ui";
import { occupancyStealStore } from "../stores/occupancy-steal-store";
import { railTabForMode, startRefusalMessage, type RailTab } from "../stores/labels";
import { documentFailureMessage } from "./document-access";
import { getRecordingOrchestrator, type InAppStartOptions, type ObservableOrchestrator, type StartSessionResult } from "./orchestrator";

export type InAppStartAnswer = StartSessionResult | { status: "failed" };

/** The route state with which a started session opens its document. */
export interface InAppDocumentRouteState {
  activityId?: string;
  railTab: RailTab;
  autoStart?: "dictation" | "consultation";
}

/** The route state of "/documents/new" after a start that could not create its document. */
export interface InAppStartFailureState {
  createError: string;
  retryMode: DictationMode;
  railTab: RailTab;
}

const refused = (result: StartSessionResult) =>
  toast({ variant: "destructive", title: "Dictée indisponible", description: startRefusalMessage(result) });

export function useStartInAppSession(orchestrator: ObservableOrchestrator = getRecordingOrchestrator()) {
  const navigate = useNavigate();
  const running = useRef(false);

  const start = useCallback(
    async (mode: DictationMode, options: InAppStartOptions = {}): Promise<InAppStartAnswer> => {
      if (running.current) return { status: "failed" };
      running.current = true;
      const railTab = railTabForMode(mode);

      const openDocument = (documentId: string | null | undefined, state: InAppDocumentRouteState) => {
        // The page that asked already shows that document; it follows the session itself.
        if (documentId && documentId !== options.documentId) navigate(`/documents/${documentId}`, { state });
      };
      const openStarted = (result: StartSessionResult) =>
        openDocument(result.documentId, {
          activityId: result.activityId,
          railTab,
          autoStart: mode === "consultation" ? "consultation" : "dictation",
        });
      const openFailure = (error: unknown) => {
        const state: InAppStartFailureState = { createError: documentFailureMessage(error), retryMode: mode, railTab };
        navigate("/documents/new", { state });
      };

      try {
        const result = await orchestrator.startInApp(mode, options);
        if (result.status === "started") {
          openStarted(result);
        } else if (result.status === "occupancy-conflict" && result.occupant) {
          occupancyStealStore.getState().requestSteal(result.occupant, () => {
            orchestrator
              .startInApp(mode, { ...options, stealOccupancy: true })
              .then((again) => (again.status === "started" ? openStarted(again) : refused(again)), openFailure);
          });
        } else {
          const session = result.status === "already-recording" && result.activityId ? orchestrator.getActivity(result.activityId) : null;
          if (session?.documentId) openDocument(session.documentId, { activityId: session.id, railTab });
          else refused(result);
        }
        return result;
      } catch (error) {
        openFailure(error);
        return { status: "failed" };
      } finally {
        running.current = false;
      }
    },
    [navigate, orchestrator],
  );

  return { start };
}

/**
 * Calls back with the activity as it is now and on every later update of that
 * id. A change of id or an unmount ends it; nothing is called back after that.
 */
export function useActivitySubscription(
  activityId: string | null | undefined,
  callback: (activity: Activity) => void,
  orchestrator: ObservableOrchestrator = getRecordingOrchestrator(),
): void {
  const latest = useRef(callback);
  useEffect(() => {
    latest.current = callback;
  });

  useEffect(() => {
    if (!activityId) return;
    let current = true;
    const known = orchestrator.getActivity(activityId);
    if (known) latest.current(known);
    const unsubscribe = orchestrator.onActivityUpdated((activity) => {
      if (current && activity.id === activityId) latest.current(activity);
    });
    return () => {
      current = false;
      unsubscribe();
    };
  }, [activityId, orchestrator]);
}

/** True while a classic dictation started outside the application runs. */
/** The document of a live session of this window, or null when it has ended or has none. */
export function liveSessionDocument(activityId: string, orchestrator: ObservableOrchestrator = getRecordingOrchestrator()): string | null {
  const session = orchestrator.getActivity(activityId);
  return session && session.status !== "stopped" ? session.documentId : null;
}

export function useInAppControlsDisabled(orchestrator: ObservableOrchestrator = getRecordingOrchestrator()): boolean {
  const subscribe = useCallback((onChange: () => void) => orchestrator.onInAppControlsChanged(onChange), [orchestrator]);
  return useSyncExternalStore(subscribe, () => orchestrator.areInAppControlsDisabled());
}
