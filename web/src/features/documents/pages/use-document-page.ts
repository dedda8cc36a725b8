// The open document page's state: the record and its versions, the title and
// its animation, the pending proposals, the live text of the
// followed session and the handle that dictation reaches the page through.
// Everything the callbacks of the editor, the stores and the orchestrator
// read lives in one mutable object, so that none of them acts on a stale copy.
// The saves are `useDocumentSaves`'s.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  AMBIENT_LABEL,
  dictationStatusStore,
  documentActivityStore,
  getAutoTitler,
  getRecordingOrchestrator,
  requestAutoTitle,
  setActiveDocumentTarget,
  getActiveDocumentTarget,
  splitActivityText,
  useActivitySubscription,
  useInAppControlsDisabled,
  type ClassicDictationMode,
} from "@/features/dictation";
import { renderEditsAsDiffHtml, type DocumentEditorHandle } from "@/features/editor";
import { refreshDocumentHistoryLinks } from "@/features/history";
import { recordModeForMode, type Activity } from "@/shared/model";
import { documentRepository } from "../document-repository";
import { documentsStore } from "../documents-store";
import type { DocumentRecord } from "../model";
import { buildDocumentActivities, mergeDocumentActivities } from "../rail";
import { isDefaultTitle } from "../text";
import { createDocumentPageTarget, type PendingProposals } from "./document-target";
import { keepOtherVersion } from "./other-version";
import { remoteVersionStep } from "./remote-versions";
import { typewriter, type Typewriter } from "./typewriter";
import { laterOf, savedBody, useDocumentSaves, type Body, type SavedPageState } from "./use-document-saves";

export type DocumentLoadState = "loading" | "shown" | "missing";

/** How many display frames a proposal waits for the editor before it is given up. */
export const PROPOSAL_RENDER_FRAMES = 60;

const blank = (text: string) => text.replace(/\u00a0/g, " ").trim() === "";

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
  const [title, setTitle] = useState("");
  const [editorReady, setEditorReady] = useState(false);
  const [proposals, setProposals] = useState<PendingProposals | null>(null);
  const [bodyEmpty, setBodyEmpty] = useState(true);
  const [followedId, setFollowedId] = useState<string | null>(options.activityId ?? null);

  const page = useRef({
    record: null as DocumentRecord | null,
    loaded: false,
    knownVersion: null as string | null,
    title: "",
    typing: null as { text: string; run: Typewriter } | null,
    editor: null as DocumentEditorHandle | null,
    /** The last body the editor reported, for a save made after the editor is gone. */
    lastBody: null as Body | null,
    proposals: null as PendingProposals | null,
    /** A version from elsewhere is being put into the editor: not an edit to save. */
    applyingRemote: false,
    gone: false,
    saveFailureShown: false,
    followedId: options.activityId ?? null,
  }).current satisfies SavedPageState;

  const liveEditor = useCallback(() => (page.editor?.getEditor() ? page.editor : null), [page]);

  const { queue: autosave, gone, unsaved, saveBody, saveEditorBody } = useDocumentSaves(documentId, page, setRecord);

  const setPageTitle = useCallback(
    (value: string) => {
      page.title = value;
      setTitle(value);
    },
    [page],
  );
  const stopTyping = useCallback(() => {
    page.typing?.run.stop();
    page.typing = null;
  }, [page]);
  useEffect(() => stopTyping, [stopTyping]);

  const onTitleInput = useCallback(
    (value: string) => {
      stopTyping();
      setPageTitle(value);
      saveBody({ title: value });
    },
    [saveBody, setPageTitle, stopTyping],
  );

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

  // A generated title is typed into the field, unless the physician named the document meanwhile.
  useEffect(
    () =>
      getAutoTitler().subscribe((notice) => {
        if (notice.documentId !== documentId) return;
        const named = notice.document as Partial<DocumentRecord>;
        if (typeof named.updatedAt === "string" && typeof named.htmlContent === "string") {
          page.knownVersion = laterOf(page.knownVersion, named.updatedAt);
          documentsStore.getState().upsertDocument(named as DocumentRecord);
        }
        if (!page.typing && !isDefaultTitle(page.title)) return;
        stopTyping();
        page.title = notice.title;
        const run = typewriter(notice.title, setTitle);
        page.typing = { text: notice.title, run };
        void run.finished.then(() => {
          if (page.typing?.run === run) page.typing = null;
        });
      }),
    [documentId, page, stopTyping],
  );

  const propose = useCallback(
    (next: PendingProposals) => {
      // What the physician wrote before the proposal is saved first: the proposal is not saved until kept.
      void autosave.flush();
      page.proposals = next;
      setProposals(next);
      documentActivityStore.getState().setPendingDiffs(next);
    },
    [autosave, page],
  );

  const settleProposals = useCallback(
    (keep: boolean) => {
      const editor = liveEditor();
      if (editor) {
        if (keep) editor.commitDiffs();
        else editor.rejectDiffs();
      }
      page.proposals = null;
      setProposals(null);
      documentActivityStore.getState().setPendingDiffs(null);
      saveEditorBody();
    },
    [liveEditor, page, saveEditorBody],
  );
  const confirmProposals = useCallback(() => settleProposals(true), [settleProposals]);
  const cancelProposals = useCallback(() => settleProposals(false), [settleProposals]);

  // The proposal is shown in the editor as soon as the editor exists.
  useEffect(() => {
    if (!proposals) return;
    const html = proposals.diffHtml ?? renderEditsAsDiffHtml(proposals.baselineText, proposals.edits);
    let frames = 0;
    let frame = 0;
    const show = () => {
      const editor = liveEditor();
      if (editor) {
        editor.applyHtml(html);
        return;
      }
      frames += 1;
      if (frames < PROPOSAL_RENDER_FRAMES) frame = requestAnimationFrame(show);
    };
    show();
    return () => cancelAnimationFrame(frame);
  }, [liveEditor, proposals]);

  // The handle through which dictation reaches this document.
  const target = useMemo(
    () =>
      createDocumentPageTarget({
        documentId,
        editor: liveEditor,
        record: () => page.record,
        autosave: saveEditorBody,
        requestTitle: (phase) =>
          void requestAutoTitle({ documentId, title: page.title, bodyText: liveEditor()?.getPlainText() ?? "", phase }).catch(() => null),
        propose,
        observationLabel: AMBIENT_LABEL,
        activities: documentActivityStore.getState(),
      }),
    [documentId, liveEditor, page, propose, saveEditorBody],
  );
  useEffect(() => {
    if (loadState !== "shown" || !editorReady) return;
    setActiveDocumentTarget(target);
    return () => {
      if (getActiveDocumentTarget() === target) setActiveDocumentTarget(null);
    };
  }, [editorReady, loadState, target]);

  // Live text of the followed session: the committed text goes into the
  // body, the rest is shown as the partial.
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

  // Without a followed session, a classic dictation in the application still
  // shows on the rail and, outside the assistant, its partial transcript in the body.
  const dictationStatus = dictationStatusStore((state) => state.status);
  const partialTranscript = dictationStatusStore((state) => state.partialTranscript);
  const controlsDisabled = useInAppControlsDisabled(orchestrator);
  const mode = options.mode ?? "dictation";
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
