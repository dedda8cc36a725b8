import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate, useParams } from "react-router";
import { useStore } from "zustand";
import {
  ambientStore,
  consultationForDocument,
  dictationStatusStore,
  documentActivityStore,
  liveSessionDocument,
  useAmbientConsultation,
  useOrbState,
  useStartInAppSession,
  type ClassicDictationMode,
  type DocumentActivityItem,
  type OrbPressCallbacks,
  type RailTab,
} from "@/features/dictation";
import { DocumentEditor } from "@/features/editor";
import { fetchHistoryEntry, KeptAudioRetryFailure, useHistoryRetry, type HistoryEntry } from "@/features/history";
import { settingsStore } from "@/features/settings";
import type { DictationMode } from "@/shared/model";
import { authStore, isInvalidTokenMessage, isMobileBrowser, SESSION_EXPIRED_MESSAGE } from "@/shared/session";
import { Button, Icon, mergeClasses, toast } from "@/shared/ui";
import { documentErrorMessage } from "../errors";
import { createBlankDocument } from "../hooks";
import { documentsStore } from "../documents-store";
import {
  AnonymousDocumentAlert,
  DocumentDictationDock,
  DocumentDictationRail,
  DocumentDiffBar,
  DocumentSplit,
  replayRecordIntoDocument,
  useElapsedSeconds,
} from "../rail";
import { DEFAULT_DOCUMENT_TITLE } from "../text";
import { copyDocumentBody, EMPTY_DOCUMENT_HINT } from "./copy-document";
import { usePageLayoutActions } from "./layout-actions";
import { useDocumentPage, type DocumentPageModel } from "./use-document-page";
import { DOCUMENT_GONE_TEXT, DOCUMENT_GONE_TITLE } from "./use-document-saves";

export const DOCUMENT_PAGE_TEXTS = {
  createFailedTitle: "Impossible de créer le document",
  createFailedText: "La note n’a pas pu être ouverte (réseau ou espace de travail indisponible). Votre dictée n’a pas démarré.",
  notFound: "Ce document est introuvable.",
  structuring: "Structuration en cours…",
  assistantPlaceholder: "Le document est vide. Dictez une consigne : l’assistant y versera le texte structuré.",
  replayFailedTitle: "Rejeu impossible",
  replayFailedText: "Cette transcription n’a pas pu être relancée sur le document.",
  replayRetryFailedText: "La transcription n’a pas pu être relancée depuis l’audio conservé :",
  consultationPlaceholder: "L’observation structurée s’insérera ici à la fin de l’écoute.",
  insertingObservation: "Insertion de l’observation",
  unsaved: "Non enregistré",
  consultationElsewhere: "Une consultation est en cours dans un autre document. Terminez-la pour en démarrer une ici.",
} as const;

/** What the routes that open a document carry. */
export interface DocumentRouteState {
  from?: "history" | "documents";
  railTab?: RailTab;
  autoStart?: "dictation" | "consultation";
  activityId?: string;
  createError?: string;
  retryMode?: DictationMode;
}

const routeStateOf = (state: unknown): DocumentRouteState => (state && typeof state === "object" ? (state as DocumentRouteState) : {});

export function backTargetOf(from: DocumentRouteState["from"]): string {
  if (from === "history") return "/history";
  if (from === "documents") return "/documents";
  return "/";
}

/** Whether an error text says the session is over, so that signing in again is what helps. */
export function saysSessionExpired(text: string): boolean {
  return /session a expiré|reconnectez-vous/i.test(text) || text === SESSION_EXPIRED_MESSAGE || isInvalidTokenMessage(text);
}

/** /documents/{id}, and /documents/new that creates one and takes its place. */
export function DocumentPage() {
  const { id = "" } = useParams();
  const location = useLocation();
  const state = routeStateOf(location.state);
  // Each visit of "new" is a creation of its own: a retry after a failure starts afresh.
  if (id === "new") return <NewDocumentView key={location.key} state={state} />;
  // One page per document: opening another one leaves this one (and saves what waits).
  return <DocumentView key={id} documentId={id} state={state} />;
}

function NewDocumentView({ state }: { state: DocumentRouteState }) {
  const navigate = useNavigate();
  const [error, setError] = useState<string | null>(state.createError ?? null);
  const creating = useRef(false);

  useEffect(() => {
    if (state.createError || creating.current) return;
    creating.current = true;
    createBlankDocument().then(
      (record) => {
        documentsStore.getState().upsertDocument(record);
        navigate(`/documents/${encodeURIComponent(record.id)}`, { replace: true, state });
      },
      (failure: unknown) => setError(documentErrorMessage(failure)),
    );
  }, [navigate, state]);

  if (error !== null) return <CreateErrorView message={error} state={state} />;
  return <LoadingView />;
}

function LoadingView() {
  return (
    <div data-testid="page-document" aria-busy="true" className="flex h-full items-center justify-center text-muted-foreground">
      <Icon icon="spinner" spin className="text-xl" />
    </div>
  );
}

function CreateErrorView({ message, state }: { message: string; state: DocumentRouteState }) {
  const navigate = useNavigate();
  const { openLogin } = usePageLayoutActions();
  const { start } = useStartInAppSession();
  const text = message || DOCUMENT_PAGE_TEXTS.createFailedText;
  const expired = saysSessionExpired(text);
  const retry = () => {
    if (state.retryMode) void start(state.retryMode);
    else navigate("/documents/new", { replace: true, state: { ...state, createError: undefined } });
  };
  return (
    <div
      data-testid="page-document"
      role="alert"
      className="mx-auto flex h-full max-w-md flex-col items-center justify-center gap-3 p-6 text-center"
    >
      <Icon icon="triangle-exclamation" className="text-2xl text-destructive" />
      <h2 className="text-lg font-semibold">{DOCUMENT_PAGE_TEXTS.createFailedTitle}</h2>
      <p data-testid="document-error-text" className="text-sm text-muted-foreground">
        {text}
      </p>
      {expired ? (
        <Button data-testid="document-error-reconnect" onClick={() => openLogin?.()}>
          Se reconnecter
        </Button>
      ) : (
        <Button data-testid="document-error-retry" onClick={retry}>
          Réessayer
        </Button>
      )}
    </div>
  );
}

function NotFoundView({ back }: { back: string }) {
  const navigate = useNavigate();
  return (
    <div data-testid="page-document" role="alert" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
      <p data-testid="document-not-found">{DOCUMENT_PAGE_TEXTS.notFound}</p>
      <Button variant="outline" onClick={() => navigate(back)}>
        Retour
      </Button>
    </div>
  );
}

const classicModeOf = (mode: string): ClassicDictationMode => (mode === "assistant" ? "assistant" : "dictation");

function DocumentView({ documentId, state }: { documentId: string; state: DocumentRouteState }) {
  const navigate = useNavigate();
  const location = useLocation();
  const layout = usePageLayoutActions();
  const mode = classicModeOf(useStore(settingsStore, (settings) => settings.mode));
  const model = useDocumentPage(documentId, { activityId: state.activityId, mode });
  const { start } = useStartInAppSession();
  const { orbState, level } = useOrbState();
  const activities = useStore(documentActivityStore, (store) => store.activities);
  const alertDismissed = useStore(documentActivityStore, (store) => store.anonymousAlertDismissed);
  const signedIn = useStore(authStore, (auth) => auth.isAuthenticated);
  const dictationError = useStore(dictationStatusStore, (status) => status.errorMessage);
  const [tab, setTab] = useState<RailTab>(state.railTab ?? "dictation");
  const phone = isMobileBrowser();
  const back = backTargetOf(state.from);
  const shown = model.loadState === "shown";
  const { toggle } = layout;

  /** Opens this document's session for a dictation; true when the dictation may start into it. */
  const openSessionHere = useCallback(async (): Promise<boolean> => {
    if (model.controlsDisabled || !shown) return false;
    const seedText = mode === "assistant" ? "" : (model.liveEditor()?.getPlainText() ?? "");
    const result = await start(mode, { documentId, seedText });
    if (result.status === "started" && "activityId" in result && result.activityId) {
      model.follow({ id: result.activityId, mode });
      return true;
    }
    return result.status === "already-recording";
  }, [documentId, mode, model, shown, start]);

  const toggleDictation = useCallback(async () => {
    if (model.controlsDisabled || !shown) return;
    // A press while recording stops.
    if (dictationStatusStore.getState().status === "recording") {
      toggle?.();
      return;
    }
    if (await openSessionHere()) toggle?.();
  }, [model.controlsDisabled, openSessionHere, shown, toggle]);

  // The orb held down dictates until it is let go; tapped, it toggles: the
  // layout's push-to-talk decides, and its start opens this document's session first.
  const { unifiedPushToTalk: pushToTalk, start: startRecording } = layout;
  const orbPress = useMemo<OrbPressCallbacks | undefined>(() => {
    if (!pushToTalk || !startRecording) return undefined;
    return {
      onPressStart: () =>
        pushToTalk.press(async () => {
          if (await openSessionHere()) await startRecording();
        }),
      onPressEnd: () => pushToTalk.release(),
      onPressCancel: () => pushToTalk.cancel(),
    };
  }, [openSessionHere, pushToTalk, startRecording]);

  const consultation = useAmbientConsultation();
  // This document shows and acts on its own consultation only.
  const { view: ambient, runningElsewhere } = consultationForDocument(consultation, consultation.documentId, documentId);
  const ambientElapsed = useElapsedSeconds(ambient.status === "listening" ? ambient.listeningStartedAt : null);
  const { start: startAmbient } = consultation;
  // The consultation's session belongs to this document first; the consultation then owns it.
  const startConsultation = useCallback(async () => {
    if (model.controlsDisabled || !shown) return;
    const status = ambientStore.getState().status;
    if (status === "listening" || status === "generating") return;
    const result = await start("consultation", { documentId, seedText: "" });
    if (result.status === "started" && "activityId" in result && result.activityId) {
      model.follow({ id: result.activityId, mode: "consultation" });
      await startAmbient({ documentId, activityId: result.activityId });
    } else if (result.status === "already-recording" && "activityId" in result && result.activityId) {
      // The session opened for this document by the page that sent us here.
      if (liveSessionDocument(result.activityId) === documentId) await startAmbient({ documentId, activityId: result.activityId });
    }
  }, [documentId, model, shown, start, startAmbient]);

  // A start asked by the page that opened this one, once the document is there.
  const autoStarted = useRef(false);
  useEffect(() => {
    if (!state.autoStart || autoStarted.current || !shown || !model.editorReady) return;
    autoStarted.current = true;
    if (state.autoStart === "dictation") void toggleDictation();
    else void startConsultation();
    navigate(location.pathname, { replace: true, state: { ...state, autoStart: undefined } });
  }, [location.pathname, model.editorReady, navigate, shown, startConsultation, state, toggleDictation]);

  // A record whose transcription failed is transcribed again from its kept
  // audio before it is replayed. One message says how it went: the retry's
  // failure when the stored text was replayed instead, or why nothing could be.
  const { retry: retryKeptAudio } = useHistoryRetry();
  const replay = useCallback(
    async (item: DocumentActivityItem) => {
      if (!item.historyRecordId) return;
      let retryFailure: KeptAudioRetryFailure | null = null;
      const retry = async (entry: HistoryEntry) => {
        try {
          return (await retryKeptAudio(entry, { announceFailure: false })) ?? entry;
        } catch (error) {
          if (error instanceof KeptAudioRetryFailure) retryFailure = error;
          throw error;
        }
      };
      const outcome = await replayRecordIntoDocument(item.historyRecordId, { getEntry: fetchHistoryEntry, retry });
      const failure = retryFailure as KeptAudioRetryFailure | null;
      if (outcome === "diffs" || outcome === "fill") {
        if (failure) toast({ title: failure.title, description: failure.message, variant: "destructive" });
        return;
      }
      const description = failure
        ? `${DOCUMENT_PAGE_TEXTS.replayRetryFailedText} ${failure.message}`
        : DOCUMENT_PAGE_TEXTS.replayFailedText;
      toast({ title: DOCUMENT_PAGE_TEXTS.replayFailedTitle, description, variant: "destructive" });
    },
    [retryKeptAudio],
  );

  if (model.loadState === "loading") return <LoadingView />;
  if (model.loadState === "missing" || !model.record) return <NotFoundView back={back} />;

  const showAnonymousAlert = !signedIn && !alertDismissed;
  const connect = () => layout.openAuth?.();
  const dismiss = () => documentActivityStore.getState().dismissAnonymousAlert();
  const placeholder =
    tab === "consultation"
      ? DOCUMENT_PAGE_TEXTS.consultationPlaceholder
      : mode === "assistant"
        ? DOCUMENT_PAGE_TEXTS.assistantPlaceholder
        : undefined;
  const dictationLocked = orbState !== "idle";
  const switchMode = () => (layout.switchMode ? layout.switchMode() : settingsStore.getState().toggleMode());

  const titleField = (
    <TitleField title={model.title} onInput={model.onTitleInput} className={phone ? "min-w-0 flex-1 text-base" : "px-6 pt-5 text-2xl"} />
  );
  const editor = (
    <DocumentEditor
      ref={model.editorRef}
      initialHtml={model.record.htmlContent}
      onChange={model.onEditorChange}
      placeholder={placeholder}
      compact={phone}
      titleSlot={phone ? undefined : titleField}
      className="min-h-0 flex-1"
    />
  );
  const overlays = (
    <>
      {dictationError ? (
        <div
          role="alert"
          data-testid="document-dictation-error"
          className="border-b border-destructive/30 bg-destructive/10 px-4 py-2 text-sm text-destructive"
        >
          {dictationError}
        </div>
      ) : null}
      {model.gone ? <GoneAlert model={model} /> : null}
      {model.unsaved && !model.gone ? (
        <p
          role="status"
          data-testid="document-unsaved"
          className="border-b border-destructive/30 bg-destructive/10 px-4 py-1 text-sm text-destructive"
        >
          {DOCUMENT_PAGE_TEXTS.unsaved}
        </p>
      ) : null}
    </>
  );

  if (phone) {
    return (
      <div data-testid="page-document" className="flex h-full min-h-0 flex-col">
        <header className="flex items-center gap-2 border-b border-border px-3 py-2">
          <Button variant="ghost" size="sm" data-testid="document-back" onClick={() => navigate(back)}>
            <Icon icon="chevron-left" />
            Retour
          </Button>
          {titleField}
          <CopyButton model={model} />
        </header>
        {showAnonymousAlert ? <AnonymousDocumentAlert variant="banner" onConnect={connect} onDismiss={dismiss} /> : null}
        {overlays}
        <div className="relative flex min-h-0 flex-1 flex-col">
          {editor}
          <StructuringLayer orbState={orbState} />
          <ObservationLayer generating={ambient.status === "generating"} />
        </div>
        {model.proposals ? (
          <DocumentDiffBar
            compact
            instruction={model.proposals.instruction}
            onConfirm={model.confirmProposals}
            onCancel={model.cancelProposals}
          />
        ) : null}
        <DocumentDictationDock
          layout="mobile"
          mode={mode}
          onSwitchMode={switchMode}
          onToggleDictation={() => void toggleDictation()}
          orbPress={orbPress}
          orbState={orbState}
          orbLevel={level}
          classicDisabled={model.controlsDisabled}
          dictationLocked={dictationLocked}
          ambientStatus={ambient.status}
          ambientElapsedSec={ambientElapsed}
          listeningSystemAudio={ambient.listeningSystemAudio}
          onStartConsultation={runningElsewhere ? undefined : () => void startConsultation()}
          onFinishConsultation={() => void ambient.finish()}
          onCancelConsultation={() => void ambient.cancel()}
        />
      </div>
    );
  }

  return (
    <div data-testid="page-document" className="flex h-full min-h-0">
      <DocumentSplit>
        <div className="relative flex min-h-0 min-w-0 flex-1 flex-col">
          {overlays}
          {editor}
          <StructuringLayer orbState={orbState} />
          <ObservationLayer generating={ambient.status === "generating"} />
          {model.proposals ? (
            <DocumentDiffBar
              instruction={model.proposals.instruction}
              onConfirm={model.confirmProposals}
              onCancel={model.cancelProposals}
            />
          ) : null}
          {showAnonymousAlert && !model.proposals ? <AnonymousDocumentAlert onConnect={connect} onDismiss={dismiss} /> : null}
        </div>
        <DocumentDictationRail
          tab={tab}
          onTabChange={setTab}
          mode={mode}
          onSwitchMode={switchMode}
          onToggleDictation={() => void toggleDictation()}
          orbPress={orbPress}
          orbState={orbState}
          orbLevel={level}
          dictationLocked={dictationLocked}
          activities={activities}
          partialTranscript={model.partialTranscript}
          orbDisabled={model.controlsDisabled}
          ambient={ambient}
          consultationBlocked={runningElsewhere ? DOCUMENT_PAGE_TEXTS.consultationElsewhere : null}
          onStartConsultation={() => void startConsultation()}
          onReplay={(item) => void replay(item)}
        />
      </DocumentSplit>
    </div>
  );
}

function TitleField({ title, onInput, className }: { title: string; onInput: (value: string) => void; className?: string }) {
  return (
    <input
      data-testid="document-title-input"
      aria-label="Titre du document"
      placeholder={DEFAULT_DOCUMENT_TITLE}
      value={title.trim() === DEFAULT_DOCUMENT_TITLE ? "" : title}
      onChange={(event) => onInput(event.target.value)}
      className={mergeClasses("w-full bg-transparent font-semibold outline-none placeholder:text-muted-foreground/70", className)}
    />
  );
}

function StructuringLayer({ orbState }: { orbState: string }) {
  if (orbState !== "structuring") return null;
  return (
    <div
      role="status"
      className="pointer-events-none absolute inset-x-0 top-2 z-10 mx-auto w-fit rounded-full bg-card px-3 py-1 text-sm shadow"
    >
      <Icon icon="wand-magic-sparkles" className="mr-1" />
      {DOCUMENT_PAGE_TEXTS.structuring}
    </div>
  );
}

function ObservationLayer({ generating }: { generating: boolean }) {
  if (!generating) return null;
  return (
    <div
      role="status"
      aria-busy="true"
      aria-label={DOCUMENT_PAGE_TEXTS.insertingObservation}
      data-testid="document-observation-busy"
      className="pointer-events-none absolute inset-x-0 top-2 z-10 mx-auto w-fit rounded-full bg-card px-3 py-1 text-sm shadow"
    >
      <Icon icon="fa-solid fa-circle-notch" spin className="mr-1" />
      {DOCUMENT_PAGE_TEXTS.insertingObservation}
    </div>
  );
}

/** The body on screen, for the copy: what the editor holds, else the record. */
function currentBody(model: DocumentPageModel) {
  const editor = model.liveEditor();
  if (editor) return { html: editor.getHtml(), text: editor.getPlainText() };
  return { html: model.record?.htmlContent ?? "", text: model.record?.textContent ?? "" };
}

function CopyButton({ model }: { model: DocumentPageModel }) {
  const empty = model.bodyEmpty;
  return (
    <Button
      variant="outline"
      size="sm"
      data-testid="document-copy-button"
      disabled={empty}
      title={empty ? EMPTY_DOCUMENT_HINT : undefined}
      onClick={() => void copyDocumentBody(currentBody(model))}
    >
      <Icon icon="copy" />
      Copier
    </Button>
  );
}

function GoneAlert({ model }: { model: DocumentPageModel }) {
  return (
    <div
      role="alert"
      data-testid="document-gone"
      className="flex items-center gap-3 border-b border-destructive/30 bg-destructive/10 px-4 py-2 text-sm"
    >
      <div className="min-w-0 flex-1">
        <p className="font-medium text-destructive">{DOCUMENT_GONE_TITLE}</p>
        <p className="text-muted-foreground">{DOCUMENT_GONE_TEXT}</p>
      </div>
      <Button size="sm" variant="outline" data-testid="document-gone-copy" onClick={() => void copyDocumentBody(currentBody(model))}>
        <Icon icon="copy" />
        Copier le texte
      </Button>
    </div>
  );
}
