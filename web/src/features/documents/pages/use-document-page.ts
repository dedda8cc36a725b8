// The open document page: the record, its load and the versions that come
// from elsewhere, the editor's changes and the followed session. The title
// animation, the proposals, the dictation handle and the live text are each
// their own hook; all of them read the mutable page state (`page-state.ts`)
// and the save queue of `useDocumentSaves`, which alone owns what is saved.
import { useCallback, useEffect, useRef, useState } from "react";
import { documentActivityStore, getRecordingOrchestrator, type ClassicDictationMode } from "@/features/dictation";
import type { DocumentEditorHandle } from "@/features/editor";
import { refreshDocumentHistoryLinks } from "@/features/history";
import { recordModeForMode, type Activity } from "@/shared/model";
import { documentRepository } from "../document-repository";
import { documentsStore } from "../documents-store";
import type { DocumentRecord } from "../model";
import { buildDocumentActivities, mergeDocumentActivities } from "../rail";
import { keepOtherVersion } from "./other-version";
import { blank, createDocumentPageState } from "./page-state";
import { remoteVersionStep } from "./remote-versions";
import { useDictationHandle } from "./use-dictation-handle";
import { useDocumentProposals } from "./use-document-proposals";
import { savedBody, useDocumentSaves } from "./use-document-saves";
import { useLiveText } from "./use-live-text";
import { useTitleAnimation } from "./use-title-animation";

export type DocumentLoadState = "loading" | "shown" | "missing";

export interface DocumentPageOptions {
  /** The session to follow from the start (the route state of a session begun elsewhere). */
  activityId?: string | null;
  /** The classic dictation's mode in the settings. */
  mode?: ClassicDictationMode;
}

export function useDocumentPage(documentId: string, options: DocumentPageOptions = {}) {
  const orchestrator = getRecordingOrchestrator();
  const [record, setRecord] = useState<DocumentRecord | null>(null);
  const [loadState, setLoadState] = useState<DocumentLoadState>("loading");
  const [editorReady, setEditorReady] = useState(false);
  const [bodyEmpty, setBodyEmpty] = useState(true);
  const [followedId, setFollowedId] = useState<string | null>(options.activityId ?? null);

  const page = useRef(createDocumentPageState(options.activityId ?? null)).current;

  const liveEditor = useCallback(() => (page.editor?.getEditor() ? page.editor : null), [page]);

  const { queue: autosave, gone, unsaved, saveBody, saveEditorBody } = useDocumentSaves(documentId, page, setRecord);
  const { title, setPageTitle, stopTyping, onTitleInput } = useTitleAnimation(documentId, page, saveBody);

  const onEditorChange = useCallback(
    (html: string, text: string) => {
      // A proposal on screen is not the document: it is saved once kept or cancelled.
      if (page.proposals) return;
      const body = html.includes("live-partial") ? savedBody({ getHtml: () => html, getPlainText: () => text }) : { html, text };
      page.lastBody = body;
      setBodyEmpty(blank(body.text));
      if (page.applyingRemote) return;
      saveBody({ htmlContent: body.html, textContent: body.text });
    },
    [page, saveBody],
  );

  const editorRef = useCallback(
    (handle: DocumentEditorHandle | null) => {
      page.editor = handle;
      setEditorReady(Boolean(handle?.getEditor()));
    },
    [page],
  );

  const follow = useCallback(
    (activity: Pick<Activity, "id" | "mode">) => {
      page.followedId = activity.id;
      setFollowedId(activity.id);
      documentActivityStore.getState().startLiveActivity(recordModeForMode(activity.mode), activity.id);
    },
    [page],
  );

  // Loading: the rail of this document, then the record itself.
  useEffect(() => {
    const controller = new AbortController();
    const activities = documentActivityStore.getState();
    activities.resetForDocument();
    const sessions = orchestrator.listByDocument(documentId);
    activities.setActivities(buildDocumentActivities(documentId, sessions));
    const wanted = page.followedId ? orchestrator.getActivity(page.followedId) : null;
    const live = wanted ?? sessions.find((session) => session.status !== "stopped");
    if (live && live.status !== "stopped") follow(live);
    void refreshDocumentHistoryLinks(documentId)
      .catch(() => false)
      .then(() => {
        if (controller.signal.aborted) return;
        const store = documentActivityStore.getState();
        const merged = mergeDocumentActivities(
          store.activities,
          buildDocumentActivities(documentId, orchestrator.listByDocument(documentId)),
        );
        if (merged) store.setActivities(merged);
      });

    documentRepository.get(documentId, controller.signal).then(
      (loaded) => {
        if (controller.signal.aborted) return;
        page.knownVersion = loaded.updatedAt;
        page.record = loaded;
        page.loaded = true;
        setRecord(loaded);
        setBodyEmpty(blank(loaded.textContent));
        setPageTitle(loaded.title);
        documentsStore.getState().upsertDocument(loaded);
        documentsStore.getState().setOpenDocumentId(documentId);
        setLoadState("shown");
      },
      () => {
        if (!controller.signal.aborted) setLoadState("missing");
      },
    );
    return () => {
      controller.abort();
      if (documentsStore.getState().openDocumentId === documentId) documentsStore.getState().setOpenDocumentId(null);
    };
  }, [documentId, follow, orchestrator, page, setPageTitle]);

  // Versions from elsewhere: another device, the auto-titler, a delivery.
  useEffect(
    () =>
      documentsStore.subscribe((state, previous) => {
        const incoming = state.documents.find((known) => known.id === documentId);
        if (!incoming || incoming === previous.documents.find((known) => known.id === documentId)) return;
        const editor = liveEditor();
        const step = remoteVersionStep({
          incoming,
          loaded: page.loaded,
          knownVersion: page.knownVersion,
          knownHtml: page.record?.htmlContent ?? null,
          proposalsPending: page.proposals !== null,
          pendingEdits: autosave.hasPending(),
          inFlightHtml: autosave.inFlightHtml(),
          editorHtml: editor ? editor.getHtml() : null,
        });
        if (!step.take) return;
        page.knownVersion = incoming.updatedAt;
        if (step.body === "conflict") {
          // The text on screen goes on being saved here; the other one stays reachable as a copy.
          void keepOtherVersion(incoming);
          return;
        }
        page.record = incoming;
        setRecord(incoming);
        if (page.typing?.text !== incoming.title) {
          stopTyping();
          setPageTitle(incoming.title);
        }
        if (step.body === "echo") autosave.takeEcho(incoming.htmlContent);
        else if (step.body === "load" && editor) {
          page.applyingRemote = true;
          try {
            editor.applyHtml(incoming.htmlContent, { preserveSelection: true });
          } finally {
            page.applyingRemote = false;
          }
        }
      }),
    [autosave, documentId, liveEditor, page, setPageTitle, stopTyping],
  );

  const { proposals, propose, confirmProposals, cancelProposals } = useDocumentProposals(page, liveEditor, autosave, saveEditorBody);
  useDictationHandle({ documentId, page, liveEditor, saveEditorBody, propose, ready: loadState === "shown" && editorReady });
  const { controlsDisabled, dictationStatus, partialTranscript } = useLiveText({
    documentId,
    page,
    orchestrator,
    liveEditor,
    editorReady,
    followedId,
    follow,
    mode: options.mode ?? "dictation",
  });

  return {
    record,
    loadState,
    title,
    proposals,
    gone,
    unsaved,
    bodyEmpty,
    followedId,
    editorReady,
    controlsDisabled,
    dictationStatus,
    partialTranscript,
    editorRef,
    liveEditor,
    onEditorChange,
    onTitleInput,
    confirmProposals,
    cancelProposals,
    follow,
  };
}

export type DocumentPageModel = ReturnType<typeof useDocumentPage>;
