// The hook the screens read a window's consultation through: its state from
// `ambientStore`, its actions from the window's one owner (built by the
// application's wiring, `installConsultationOwner`). The templates and text
// shortcuts the owner structures with come from whichever screen mounted the
// hook last.
import { useEffect, useMemo } from "react";
import { useStore } from "zustand";
import { useShallow } from "zustand/react/shallow";
import { useTemplates, useTextShortcuts } from "@/features/library";
import { settingsStore } from "@/features/settings";
import { ambientStore, type ConsultationTarget } from "../stores/ambient-store";
import { autoLabelFor } from "./ambient-controller";
import { consultationOwner, setConsultationLibrary } from "./consultation-owner";
import type { AmbientConsultationView } from "./ambient-view";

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
  const actions = consultationOwner();

  useEffect(() => {
    setConsultationLibrary({ templates: loaded });
  }, [loaded]);
  useEffect(() => {
    setConsultationLibrary({ textShortcuts: shortcuts.map((shortcut) => ({ trigger: shortcut.name, expansion: shortcut.content })) });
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
