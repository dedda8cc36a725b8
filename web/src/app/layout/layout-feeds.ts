import { useCallback, useMemo } from "react";
import { useNavigate } from "react-router";
import { useHubAuth } from "@/login";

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
  return { status: "idle", transcript: "", present: "", stage: null };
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

export function useLayoutDictationActions(): LayoutDictationActions {
  return useMemo(
    () => ({ toggle: idle, switchMode: idle, stop: idle, start: idle, pushToTalkDown: idle, pushToTalkUp: idle }),
    [],
  );
}

export function useLayoutPushToTalk(start: () => void, stop: () => void): { down: () => void; up: () => void } {
  return useMemo(() => ({ down: start, up: stop }), [start, stop]);
}

export interface LayoutAmbientView {
  status: "idle" | "listening" | "processing" | "error";
  toggle: () => void;
}

export function useLayoutAmbient(): LayoutAmbientView {
  return useMemo(() => ({ status: "idle", toggle: idle }), []);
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

/** "Nouveau document": until documents can be created here, it opens the documents list. */
export function useLayoutCreateDocument(): () => void {
  const navigate = useNavigate();
  return useCallback(() => navigate("/documents"), [navigate]);
}
