// Running the actions planned for a phone's command on this computer. The
// computer's own microphone is never started for a phone's dictation.
import type { DictationMode } from "@/shared/model";
import type { RemoteAction } from "./remote-command";

export const REMOTE_AUDIO_SOURCE_KEY = "tolvek.remote-audio-source";
export const PHONE_BADGE_TEXT = "Consultation ambiante depuis le téléphone";
export const LOCAL_MIC_FORBIDDEN = "Le poste ne démarre pas son propre micro pour une dictée du téléphone.";

export function setRemoteAudioSource(fromPhone: boolean): void {
  try {
    if (fromPhone) globalThis.localStorage?.setItem(REMOTE_AUDIO_SOURCE_KEY, "phone");
    else globalThis.localStorage?.removeItem(REMOTE_AUDIO_SOURCE_KEY);
  } catch {
    // Only the widget's badge depends on it.
  }
}

export function isRemoteAudioFromPhone(): boolean {
  try {
    return globalThis.localStorage?.getItem(REMOTE_AUDIO_SOURCE_KEY) === "phone";
  } catch {
    return false;
  }
}

interface StartAnswer {
  status: string;
  documentId?: string | null;
  activityId?: string;
}

export interface RemoteActionDeps {
  startInApp(mode: DictationMode): Promise<StartAnswer>;
  startOutOfApp(mode: DictationMode): Promise<StartAnswer>;
  stop(activityId: string): Promise<void>;
  openDocument(documentId: string, activityId: string, mode: DictationMode): void;
  showOverlay(mode: DictationMode): void;
  hideOverlay(): void;
  applyPartial(text: string, level?: number): void;
  paste(text: string): Promise<void>;
  finishInApp(text: string, mode: DictationMode, recordId: string | null): Promise<void>;
  /** Shows the consultation widget in its phone mode, without starting anything on this computer. */
  showAmbientWidget(): Promise<void>;
  /** Ends the widget's phone mode, and hides it unless it stays on screen. */
  hideAmbientWidget(): Promise<void>;
}

/** What ends a session: run even when an action before them failed. */
const ENDING_ACTIONS: ReadonlySet<RemoteAction["type"]> = new Set(["hide-overlay", "hide-ambient-widget", "stop-session"]);

export async function runRemoteActions(
  actions: RemoteAction[],
  deps: RemoteActionDeps,
  state: { activityId: string | null },
): Promise<{ activityId: string | null }> {
  const current = { activityId: state.activityId };
  for (const [index, action] of actions.entries()) {
    try {
      await runAction(action, deps, current);
    } catch (error) {
      // A session that fails on its way out still lets go of the overlay, the
      // widget and its slot: nothing else would, the phone has stopped.
      for (const rest of actions.slice(index + 1)) {
        if (ENDING_ACTIONS.has(rest.type)) await runAction(rest, deps, current).catch(() => undefined);
      }
      throw error;
    }
  }
  return current;
}

async function runAction(action: RemoteAction, deps: RemoteActionDeps, current: { activityId: string | null }): Promise<void> {
  switch (action.type) {
    case "start-session": {
      if (action.skipLocalMic !== true) throw new Error(LOCAL_MIC_FORBIDDEN);
      const answer = action.surface === "in-app" ? await deps.startInApp(action.mode) : await deps.startOutOfApp(action.mode);
      if (answer.status !== "started") throw new Error(`Démarrage refusé (${answer.status})`);
      current.activityId = answer.activityId ?? null;
      if (action.surface === "in-app" && answer.documentId && current.activityId)
        deps.openDocument(answer.documentId, current.activityId, action.mode);
      return;
    }
    case "show-overlay":
      deps.showOverlay(action.mode);
      return;
    case "hide-overlay":
      deps.hideOverlay();
      return;
    case "show-ambient-widget":
      setRemoteAudioSource(true);
      await deps.showAmbientWidget();
      return;
    case "hide-ambient-widget":
      setRemoteAudioSource(false);
      await deps.hideAmbientWidget();
      return;
    case "apply-partial":
      deps.applyPartial(action.text, action.level);
      return;
    case "paste":
      await deps.paste(action.text);
      return;
    case "finish-in-app":
      await deps.finishInApp(action.text, action.mode, action.recordId ?? null);
      return;
    case "stop-session":
      if (current.activityId) {
        const stopping = current.activityId;
        current.activityId = null;
        await deps.stop(stopping);
      }
      return;
  }
}
