// The live text of dictation in the open document: the followed session's
// committed text goes into the body and the rest is shown as the partial; a
// session of this document started elsewhere is followed from its first
// text; without a followed session, a classic dictation shows on the rail
// and, outside the assistant, its partial transcript in the body.
import { useCallback, useEffect } from "react";
import {
  dictationStatusStore,
  documentActivityStore,
  splitActivityText,
  useActivitySubscription,
  useInAppControlsDisabled,
  type ClassicDictationMode,
  type ObservableOrchestrator,
} from "@/features/dictation";
import type { DocumentEditorHandle } from "@/features/editor";
import type { Activity } from "@/shared/model";
import { blank, type DocumentPageState } from "./page-state";

export interface LiveTextOptions {
  documentId: string;
  page: DocumentPageState;
  orchestrator: ObservableOrchestrator;
  liveEditor: () => DocumentEditorHandle | null;
  editorReady: boolean;
  followedId: string | null;
  follow: (activity: Pick<Activity, "id" | "mode">) => void;
  mode: ClassicDictationMode;
}

export function useLiveText({ documentId, page, orchestrator, liveEditor, editorReady, followedId, follow, mode }: LiveTextOptions) {
  const applyActivity = useCallback(
    (activity: Activity) => {
      const editor = liveEditor();
      if (!editor || page.proposals) return;
      if ((activity.mode === "assistant" || activity.mode === "consultation") && !blank(editor.getPlainText())) return;
      const { committed, live } = splitActivityText(activity);
      if (committed !== live) {
        editor.applyPlainText(committed);
        const remainder = live.startsWith(committed) ? live.slice(committed.length).trim() : activity.liveText;
        editor.setLivePartial(remainder || null);
      } else {
        editor.setLivePartial(null);
        if (live !== "") editor.applyPlainText(live);
      }
    },
    [liveEditor, page],
  );
  useActivitySubscription(followedId, applyActivity, orchestrator);
  // The session may have written before the editor existed: what it holds now is shown once the editor is there.
  useEffect(() => {
    if (!editorReady || !followedId) return;
    const activity = orchestrator.getActivity(followedId);
    if (activity) applyActivity(activity);
  }, [applyActivity, editorReady, followedId, orchestrator]);

  // A session of this document started elsewhere (a shortcut, the tray, the
  // SpeechMike) is followed from its first text on.
  useEffect(
    () =>
      orchestrator.onActivityUpdated((activity) => {
        if (activity.documentId !== documentId || activity.status === "stopped" || activity.id === page.followedId) return;
        follow(activity);
        applyActivity(activity);
      }),
    [applyActivity, documentId, follow, orchestrator, page],
  );

  const dictationStatus = dictationStatusStore((state) => state.status);
  const partialTranscript = dictationStatusStore((state) => state.partialTranscript);
  const controlsDisabled = useInAppControlsDisabled(orchestrator);
  useEffect(() => {
    if (followedId || controlsDisabled || dictationStatus !== "recording") return;
    const store = documentActivityStore.getState();
    if (!store.liveActivityId) store.startLiveActivity(mode === "assistant" ? "assistant" : "voice_dictation");
  }, [controlsDisabled, dictationStatus, followedId, mode]);
  useEffect(() => {
    if (followedId || controlsDisabled || mode === "assistant" || !editorReady) return;
    const shown = (dictationStatus === "recording" || dictationStatus === "processing") && partialTranscript !== "";
    liveEditor()?.setLivePartial(shown ? partialTranscript : null);
  }, [controlsDisabled, dictationStatus, editorReady, followedId, liveEditor, mode, partialTranscript]);

  return { controlsDisabled, dictationStatus, partialTranscript };
}
