import { useCallback, useEffect, useMemo } from "react";
import { useNavigate } from "react-router";
import { useCreateAndOpenDocument } from "@/features/documents";
import { useHubAuth } from "@/features/login";
import {
  dictationSessionStore,
  dictationStatusStore,
  railTabForMode,
  setInAppStartNavigator,
  useAmbientConsultation,
} from "@/features/dictation";
import { useShallow } from "zustand/react/shallow";
import { devicePresenceStore, remoteCaretStore } from "@/features/remote";
import { accountRoom, useAccountPresence, useCaretPresence, useDataEventsSocket, usePhoneCaretRequests } from "../wiring/device-sync";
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
  /** `source` "global" for a system-wide shortcut or a device button: the overlay then shows the new mode. */
  switchMode: (source?: string) => void;
  stop: () => void;
  /** Settles once the dictation has started, or has failed to. */
  start: () => Promise<void>;
  pushToTalkDown: () => void;
  pushToTalkUp: () => void;
}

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
    () => ({ toggle, switchMode: (source?: string) => switchMode(source), stop, start, pushToTalkDown, pushToTalkUp }),
    [toggle, switchMode, stop, start, pushToTalkDown, pushToTalkUp],
  );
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

/**
 * Mounts the window's consultation controller. An observation no document
 * took is opened by the ambient delivery bridge, which creates the document
 * first so that a reload cannot create a second one.
 */
export function useLayoutAmbient(): LayoutAmbientView {
  const { status, toggle } = useAmbientConsultation();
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

/** Mounts the data-events socket and the account's room (once, with the layout) and reads the presence they keep. */
export function useLayoutPresence(): PresenceView {
  useDataEventsSocket();
  useAccountPresence();
  useCaretPresence();
  usePhoneCaretRequests();
  const presence = devicePresenceStore(
    useShallow((state) => ({
      superseded: state.superseded,
      roomConnected: state.connected,
      hostPresent: state.hostPresent,
      hostKind: state.hostKind,
      phonePresent: state.mobilePresent,
    })),
  );
  const caret = useRemoteCaret();
  return useMemo(() => ({ ...presence, caret, retryHere: () => accountRoom.retryHere() }), [presence, caret]);
}

/** The caret of the computer as this device last heard of it, or null. */
export function useRemoteCaret(): PresenceView["caret"] {
  const caret = remoteCaretStore(useShallow((state) => ({ text: state.text, preview: state.preview, app: state.app })));
  return useMemo(
    () => (caret.text ? { text: caret.text, preview: caret.preview, ...(caret.app ? { application: caret.app } : {}) } : null),
    [caret],
  );
}

export type HubMode = "login" | "register";

/** Starts a sign-in through the account hub; a listener that cannot start shows nothing more. */
export function useLayoutHubAuth(): { startHubFlow: (mode: HubMode) => void } {
  const { startHubFlow: start } = useHubAuth();
  const startHubFlow = useCallback(
    (mode: HubMode) => {
      start(mode).catch(() => undefined);
    },
    [start],
  );
  return useMemo(() => ({ startHubFlow }), [startHubFlow]);
}

/** "Nouveau document": creates a blank document and opens it (one creation at a time). */
export function useLayoutCreateDocument(): () => void {
  const createAndOpen = useCreateAndOpenDocument();
  return useCallback(() => void createAndOpen(), [createAndOpen]);
}
