// The window's one ambient controller, wired to the real pieces, and the hook
// the screens read it through. The templates and text shortcuts come from
// whichever screen mounted the hook last.
import { useEffect, useMemo } from "react";
import { useStore } from "zustand";
import { useShallow } from "zustand/react/shallow";
import { invalidateHistoryEntry } from "@/features/history";
import { resolveTemplate, useTemplates, useTextShortcuts, type TemplateRecord } from "@/features/library";
import { readAmbientTeleconsultation, settingsStore } from "@/features/settings";
import { onStorageScopeChange, registerSessionParticipant } from "@/shared/session";
import { toast } from "@/shared/ui";
import { getPageDelivery } from "../controller/delivery";
import { dictationStatusStore } from "../controller/status-store";
import { ambientStore, type ConsultationTarget } from "../stores/ambient-store";
import { autoLabelFor, createAmbientController, type AmbientController } from "./ambient-controller";
import {
  abandonLiveAmbientActivity,
  deliverAmbientObservation,
  isAmbientWidgetView,
  notifyAmbientResult,
  toastObservationNotSaved,
} from "./ambient-delivery";
import { ambientDeps } from "./ambient-deps";
import { claimConsultationSeat, releaseConsultationSeat, type ConsultationWindow } from "./consultation-seat";
import type { AmbientConsultationView } from "./ambient-view";
import { copyTextToClipboard, type TextShortcutHint } from "./pipeline";

let templates: readonly TemplateRecord[] = [];
let textShortcuts: TextShortcutHint[] = [];

type WidgetOpener = () => Promise<void>;
let widgetOpener: WidgetOpener | null = null;

/** The main window shows the consultation widget through this; without one, the toggle starts here. */
export function registerAmbientWidgetOpener(opener: WidgetOpener | null): void {
  widgetOpener = opener;
}

type ConfirmAsker = (question: string) => Promise<boolean>;
let confirmAsker: ConfirmAsker | null = null;

/** A window that shows its own confirmation dialog asks through it (the widget: the browser's dialog would take the focus). */
export function registerAmbientConfirm(asker: ConfirmAsker | null): void {
  confirmAsker = asker;
}

/** Asks with the page's own confirmation; a page without one (a test, a worker) says yes. */
function confirmInPage(question: string): boolean | Promise<boolean> {
  if (confirmAsker) return confirmAsker(question);
  return typeof globalThis.confirm === "function" ? globalThis.confirm(question) : true;
}

let controller: AmbientController | null = null;
const thisWindow = (): ConsultationWindow => (isAmbientWidgetView() ? "ambient-widget" : "main");

export function getAmbientController(): AmbientController {
  if (controller) return controller;
  controller = createAmbientController({
    deps: ambientDeps,
    store: ambientStore,
    templates: () => templates,
    resolveTemplate: (id) => resolveTemplate(id, templates),
    textShortcuts: () => textShortcuts,
    settings: () => settingsStore.getState(),
    readTeleconsultation: readAmbientTeleconsultation,
    saveTeleconsultation: (enabled) => settingsStore.getState().setAmbientTeleconsultation(enabled),
    deliver: deliverAmbientObservation,
    abandonLive: abandonLiveAmbientActivity,
    notify: (title, body) => void notifyAmbientResult(title, body),
    toast,
    toastNotSaved: toastObservationNotSaved,
    confirm: confirmInPage,
    copy: copyTextToClipboard,
    invalidateRecord: invalidateHistoryEntry,
    bumpDictationHistory: () => dictationStatusStore.getState().bumpHistoryVersion(),
    inWidget: isAmbientWidgetView,
    claimSeat: () => claimConsultationSeat(thisWindow()),
    releaseSeat: () => releaseConsultationSeat(thisWindow()),
    showWidget: () => widgetOpener?.() ?? null,
    now: () => Date.now(),
  });
  const owner = controller;
  // The seat is held while this window's consultation listens or generates;
  // one left by this window's previous page is given back now.
  releaseConsultationSeat(thisWindow());
  ambientStore.subscribe(({ status }) => {
    if (status !== "listening" && status !== "generating") releaseConsultationSeat(thisWindow());
  });
  // A sign-out or a switch stops the consultation of the account that leaves
  // and clears it from the screens; an observation held for a document of
  // that account is not given to the next one's.
  registerSessionParticipant({
    name: "consultation",
    clearMemory: () => {
      getPageDelivery().forgetPendingObservation();
      void owner.leaveAccount();
    },
  });
  // The recovery record is the scope's: it is read once the scope is known, and again for each account that signs in.
  onStorageScopeChange((scope) => {
    if (scope) owner.recover();
  });
  return controller;
}

export interface AmbientConsultation extends AmbientConsultationView {
  /** The document the consultation belongs to; null while it has none. */
  documentId: string | null;
  /** Starts listening for a document and its in-app session; without them the observation is handed on. */
  start: (target?: ConsultationTarget) => Promise<boolean>;
  durationSec: number;
  recordId: string | null;
  historyVersion: number;
  toggle: () => Promise<void>;
  setTeleconsult: (enabled: boolean) => Promise<void>;
}

let recovered = false;

export function useAmbientConsultation(): AmbientConsultation {
  const { templates: loaded } = useTemplates();
  const { shortcuts } = useTextShortcuts();
  // Not the levels: they change many times a second and only the level bars read them.
  const state = useStore(
    ambientStore,
    useShallow(({ audioLevel: _level, audioLevelMic: _mic, audioLevelSys: _system, ...shown }) => shown),
  );
  const toggleAmbientShortcut = useStore(settingsStore, (settings) => settings.shortcuts.toggleAmbient);
  const actions = getAmbientController();

  useEffect(() => {
    templates = loaded;
  }, [loaded]);
  useEffect(() => {
    textShortcuts = shortcuts.map((shortcut) => ({ trigger: shortcut.name, expansion: shortcut.content }));
  }, [shortcuts]);
  // Once per window: a reload during a consultation finds its recording again.
  useEffect(() => {
    if (recovered) return;
    recovered = true;
    actions.recover();
  }, [actions]);

  const modelOptions = useMemo(
    () => ({
      autoLabel: autoLabelFor(loaded),
      templates: loaded.map((template) => ({ id: template.id, name: template.name, isDefault: template.isDefault })),
    }),
    [loaded],
  );

  return {
    documentId: state.documentId,
    deliveredTo: state.deliveredTo,
    status: state.status,
    selectedModelId: state.selectedModelId,
    modelName: state.modelName,
    modelOptions,
    observationText: state.observationText,
    rawTranscript: state.rawTranscript,
    durationSec: state.durationSec,
    listeningSystemAudio: state.listeningSystemAudio,
    errorMessage: state.errorMessage,
    recordId: state.recordId,
    instructionFeedback: state.instructionFeedback,
    instructionSending: state.instructionSending,
    historyVersion: state.historyVersion,
    listeningStartedAt: state.listeningStartedAt,
    toggleAmbientShortcut,
    canRetryFromCache: state.recordingSessionId !== null || state.rawTranscript.trim() !== "",
    start: actions.start,
    finish: actions.finish,
    cancel: actions.cancel,
    toggle: actions.toggle,
    regenerate: actions.regenerate,
    retry: actions.retry,
    sendInstruction: actions.sendInstruction,
    copyObservation: actions.copyObservation,
    newConsultation: actions.newConsultation,
    setSelectedModelId: actions.setSelectedModelId,
    setTeleconsult: actions.setTeleconsult,
  };
}
