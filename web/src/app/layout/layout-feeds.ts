import { useCallback, useEffect, useMemo } from "react";
import { useNavigate } from "react-router";
import { useCreateAndOpenDocument } from "@/features/documents";
import { useHubAuth } from "@/features/login";
import {
  dictationSessionStore,
  dictationStatusStore,
  getPageDelivery,
  railTabForMode,
  setInAppStartNavigator,
  useAmbientConsultation,
} from "@/features/dictation";
import { useDictationController } from "../wiring/use-dictation-controller";

// The layout reads the dictation, the ambient consultation, the device
// presence and the login flow through these hooks. Each answers the resting
// state ("idle", nobody present, nothing to toggle) until the feature that
// owns it is mounted here.

export type DictationStatus = "idle" | "recording" | "processing" | "error";

export interface LayoutDictationView {
  status: DictationStatus;
  transcript: string;
  /** Text already shown by the live session (partial or committed). */
  present: string;
  stage: "transcribing" | "structuring" | null;
}

export function useLayoutDictationView(): LayoutDictationView {
  const status = dictationStatusStore((state) => state.status);
  const transcript = dictationStatusStore((state) => state.transcript);
  const present = dictationSessionStore((state) => state.present);
  const sessionStage = dictationSessionStore((state) => state.stage);
  const stage = sessionStage === "transcribing" || sessionStage === "structuring" ? sessionStage : null;
  return useMemo(() => ({ status, transcript, present, stage }), [status, transcript, present, stage]);
}

export interface LayoutDictationActions {
  toggle: () => void;
  switchMode: () => void;
  stop: () => void;
  start: () => void;
  pushToTalkDown: () => void;
  pushToTalkUp: () => void;
}

const idle = () => undefined;

/** Mounts the dictation controller (once, with the layout) and the in-app start navigator. */
export function useLayoutDictationActions(): LayoutDictationActions {
  const navigate = useNavigate();
  const controller = useDictationController();
  useEffect(() => {
    setInAppStartNavigator((documentId, activityId, mode) =>
      navigate(`/documents/${documentId}`, { state: { activityId, railTab: railTabForMode(mode) } }),
    );
    return () => setInAppStartNavigator(null);
  }, [navigate]);
  const { toggle, switchMode, stop, start, pushToTalkDown, pushToTalkUp } = controller;
  return useMemo(
    () => ({ toggle, switchMode: () => switchMode(), stop, start, pushToTalkDown, pushToTalkUp }),
    [toggle, switchMode, stop, start, pushToTalkDown, pushToTalkUp],
  );
}

export function useLayoutPushToTalk(start: () => void, stop: () => void): { down: () => void; up: () => void } {
  return useMemo(() => ({ down: start, up: stop }), [start, stop]);
}

export interface LayoutAmbientView {
  status: "idle" | "listening" | "processing" | "error";
  toggle: () => void;
}

const LAYOUT_AMBIENT_STATUS = {
  idle: "idle",
  success: "idle",
  listening: "listening",
  generating: "processing",
  error: "error",
} as const;

/** Mounts the window's consultation controller; an observation no document took opens a new one. */
export function useLayoutAmbient(): LayoutAmbientView {
  const navigate = useNavigate();
  const { status, toggle } = useAmbientConsultation();
  useEffect(() => {
    const delivery = getPageDelivery();
    delivery.setPendingObservationOpener(() => navigate("/documents/new", { state: { railTab: "consultation" } }));
    return () => delivery.setPendingObservationOpener(null);
  }, [navigate]);
  return useMemo(() => ({ status: LAYOUT_AMBIENT_STATUS[status], toggle: () => void toggle() }), [status, toggle]);
}

export interface PresenceView {
  superseded: boolean;
  roomConnected: boolean;
  hostPresent: boolean;
  hostKind: "desktop" | "web" | null;
  phonePresent: boolean;
  caret: { text: string; preview?: string; application?: string } | null;
  retryHere: () => void;
}

export function useLayoutPresence(): PresenceView {
  return useMemo(
    () => ({ superseded: false, roomConnected: false, hostPresent: false, hostKind: null, phonePresent: false, caret: null, retryHere: idle }),
    [],
  );
}

export type HubMode = "login" | "register";

/** Starts a sign-in through the account hub; a listener that cannot start shows nothing more. */
export function useLayoutHubAuth(): { startHubFlow: (mode: HubMode) => void } {
  const { startHubFlow: start } = useHubAuth();
  const startHubFlow = useCallback((mode: HubMode) => {
    start(mode).catch(() => undefined);
  }, [start]);
  return useMemo(() => ({ startHubFlow }), [startHubFlow]);
}

/** "Nouveau document": creates a blank document and opens it (one creation at a time). */
export function useLayoutCreateDocument(): () => void {
  const createAndOpen = useCreateAndOpenDocument();
  return useCallback(() => void createAndOpen(), [createAndOpen]);
}
