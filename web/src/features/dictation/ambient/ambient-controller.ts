// The ambient consultation's controller: what each button does to the
// consultation, over `ambientStore`. One operation runs at a time; a result
// that arrives after the physician cancelled is dropped. Everything it reaches
// outside the store comes through `AmbientControllerEnv`, which the window
// wires once (use-ambient-consultation.ts) and tests wire with fakes.
import type { StoreApi } from "zustand";
import type { ResolvedTemplate } from "@/features/library";
import { SYSTEM_AUDIO_UNAVAILABLE, type ConnectionStatus } from "@/features/recognition";
import type { ToastOptions } from "@/shared/ui";
import { transcriptionErrorMessage } from "../ai/failures";
import type { ObservationTemplate } from "../ai/observation-service";
import { readAmbientRecovery, type AmbientState } from "../stores/ambient-store";
import {
  finishAmbientConsultation,
  refineAndPersistObservation,
  regenerateFromTranscript,
  restartAmbientCapture,
  retryAmbientFromSession,
  startAmbientListening,
  discardAmbient,
  type AmbientDeps,
  type AmbientResult,
  type TextShortcutHint,
} from "./pipeline";

export const AMBIENT_CANCEL_CONFIRM_SEC = 30;
export const AMBIENT_TEXTS = {
  cancelQuestion: "Abandonner l’écoute en cours ? L’enregistrement ne sera pas conservé.",
  interrupted: "Génération interrompue. Vous pouvez relancer la transcription.",
  captureFailed: "Erreur de capture audio. Vérifiez le microphone.",
  startFailed: "Impossible de démarrer l’écoute. Vérifiez le micro et le réseau.",
  finishFailed: "Impossible de transcrire l’enregistrement. Vérifiez le réseau et réessayez.",
  regenerateFailed: "Régénération impossible. Réessayez dans un instant.",
  retryFailed: "Impossible de relancer la transcription. Réessayez dans un instant.",
  teleconsultFailed: "Impossible de capter le son de l’ordinateur. Réessayez.",
  notifyTitle: "Velkaro Tolvek",
  notifyDelivered: "Observation livrée dans le document",
  notifyFailed: "Impossible de générer l’observation — ouvrir Tolvek",
  abandoned: "Consultation abandonnée",
} as const;

export interface AmbientTemplateSource {
  id: string;
  name: string;
  isDefault: boolean;
}

export interface AmbientControllerEnv {
  deps: AmbientDeps;
  store: StoreApi<AmbientState>;
  templates(): readonly AmbientTemplateSource[];
  resolveTemplate(id: string | null): ResolvedTemplate;
  textShortcuts(): TextShortcutHint[];
  settings(): { language: string; audioInputDeviceId: string | null };
  /** The teleconsultation setting, once the stored settings have loaded. */
  readTeleconsultation(): Promise<boolean>;
  saveTeleconsultation(enabled: boolean): Promise<void> | void;
  deliver(text: string, recordId: string | null): Promise<{ delivered: boolean }>;
  abandonLive(summary?: string): Promise<void>;
  notify(title: string, body: string): void;
  toast(options: ToastOptions): unknown;
  toastNotSaved(): void;
  confirm(question: string): boolean | Promise<boolean>;
  copy(text: string): Promise<number | null>;
  invalidateRecord(recordId: string): void;
  /** The dictation status store's history counter: the history lists reload on it. */
  bumpDictationHistory(): void;
  /** Whether this window is the consultation widget. */
  inWidget(): boolean;
  /** Shows the consultation widget, which starts the consultation there; null when this window has none. */
  showWidget(): Promise<void> | null;
  now(): number;
}

export function autoLabelFor(templates: readonly AmbientTemplateSource[]): string {
  const fallback = templates.find((template) => template.isDefault);
  return fallback ? `Sélection auto · ${fallback.name}` : "Sélection auto";
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "");

export function createAmbientController(env: AmbientControllerEnv) {
  const { store, deps } = env;
  const state = () => store.getState();
  let busy = false;
  let cancelled = false;

  const observationModel = (template: ResolvedTemplate): ObservationTemplate => ({
    name: template.name,
    content: template.content,
    aiInstructions: template.aiInstructions ?? "",
  });
  const nameOf = (template: ResolvedTemplate) => template.name || "Auto";
  const generation = (template: ResolvedTemplate, durationSec: number) => ({
    model: observationModel(template),
    textShortcuts: env.textShortcuts(),
    language: env.settings().language,
    durationSec,
    onPersistError: () => env.toastNotSaved(),
  });
  const sessionIdNow = () => state().recordingSessionId ?? deps.voiceRecognition.getRecordingSessionId();
  const bumpHistory = () => {
    state().bumpHistoryVersion();
    env.bumpDictationHistory();
  };

  async function succeed(result: Pick<AmbientResult, "observationText" | "recordId">): Promise<boolean> {
    const { delivered } = await env.deliver(result.observationText, result.recordId);
    state().setSuccess({ observationText: result.observationText, recordId: result.recordId, clipboardCopiedAt: null });
    if (result.recordId) env.invalidateRecord(result.recordId);
    bumpHistory();
    return delivered || result.observationText.trim() !== "";
  }

  function captureFailed(error: Error): void {
    if (error.name === SYSTEM_AUDIO_UNAVAILABLE) {
      env.toast({ variant: "destructive", title: "Téléconsultation", description: error.message });
      return;
    }
    if (state().status !== "listening") return;
    // The room is not left being recorded; the server keeps what it has, so
    // "Relancer la transcription" can still turn it into an observation.
    void deps.audioCapture.stop().catch(() => undefined);
    state().setError(error.message || AMBIENT_TEXTS.captureFailed);
    busy = false;
  }

  function connectionChanged(status: ConnectionStatus): void {
    if (status === "reconnecting") {
      env.toast({ title: "Connexion interrompue", description: "Reconnexion en cours : l’écoute continue, l’audio est mis en attente." });
    } else {
      env.toast({ title: "Connexion rétablie", description: "L’écoute a repris ; l’audio mis en attente a été envoyé." });
    }
  }

  async function start(): Promise<void> {
    const { status } = state();
    if (busy || status === "listening" || status === "generating") return;
    busy = true;
    cancelled = false;
    try {
      const template = env.resolveTemplate(state().selectedModelId);
      const systemAudio = await env.readTeleconsultation();
      state().startListening(nameOf(template), systemAudio);
      const { language, audioInputDeviceId } = env.settings();
      await startAmbientListening(deps, {
        language,
        deviceId: audioInputDeviceId,
        captureSystemAudio: systemAudio,
        onAudioLevel: (level, detail) => state().setAudioLevel(level, detail),
        onError: captureFailed,
        onConnectionStatus: connectionChanged,
        onWarning: (error) => env.toast({ variant: "destructive", title: "Attention", description: error.message }),
        onRecordingLimit: (error) => {
          env.toast({ variant: "destructive", title: "Écoute arrêtée", description: error.message });
          void finish();
        },
        onRecordingSession: (id) => state().setRecordingSessionId(id),
      });
    } catch (error) {
      await deps.audioCapture.stop().catch(() => undefined);
      state().setError(messageOf(error) || AMBIENT_TEXTS.startFailed);
    } finally {
      busy = false;
    }
  }

  async function finish(): Promise<void> {
    if (busy || state().status !== "listening") return;
    busy = true;
    cancelled = false;
    try {
      const startedAt = state().listeningStartedAt;
      const durationSec = startedAt === null ? 0 : Math.max(0, Math.round((env.now() - startedAt) / 1000));
      const template = env.resolveTemplate(state().selectedModelId);
      const recordingSessionId = sessionIdNow();
      if (recordingSessionId !== state().recordingSessionId) state().setRecordingSessionId(recordingSessionId);
      state().beginGenerating("", durationSec);
      try {
        const result = await finishAmbientConsultation(deps, {
          ...generation(template, durationSec),
          recordingSessionId,
          onTranscript: (text) => {
            if (!cancelled) state().beginGenerating(text, durationSec);
          },
        });
        // Cancelled meanwhile: the screen already says what is left to do.
        if (cancelled) return;
        if (await succeed(result)) env.notify(AMBIENT_TEXTS.notifyTitle, AMBIENT_TEXTS.notifyDelivered);
      } catch (error) {
        if (cancelled) return;
        state().setError(transcriptionErrorMessage(error, AMBIENT_TEXTS.finishFailed));
        bumpHistory();
        env.notify(AMBIENT_TEXTS.notifyTitle, AMBIENT_TEXTS.notifyFailed);
      }
    } finally {
      busy = false;
    }
  }

  async function cancel(): Promise<void> {
    const current = state();
    switch (current.status) {
      case "listening": {
        const startedAt = current.listeningStartedAt ?? env.now();
        if (env.now() - startedAt > AMBIENT_CANCEL_CONFIRM_SEC * 1000 && !(await env.confirm(AMBIENT_TEXTS.cancelQuestion))) return;
        busy = true;
        try {
          await discardAmbient(deps);
          await env.abandonLive().catch(() => undefined);
        } finally {
          state().cancelToIdle();
          busy = false;
        }
        return;
      }
      case "generating":
        cancelled = true;
        if (current.recordingSessionId || current.rawTranscript.trim() !== "") {
          state().setError(AMBIENT_TEXTS.interrupted);
        } else {
          // Nothing left to retry: the consultation's session and its slot are let go too.
          await env.abandonLive().catch(() => undefined);
          state().cancelToIdle();
        }
        return;
      case "error":
        await env.abandonLive().catch(() => undefined);
        state().resetToIdle();
        return;
      case "success":
        state().resetToIdle();
        return;
      default:
        return;
    }
  }

  async function toggle(): Promise<void> {
    const { status } = state();
    if (!env.inWidget()) {
      if (status === "listening") return finish();
      const shown = env.showWidget();
      if (shown) {
        try {
          await shown;
          return;
        } catch (error) {
          console.warn("[tolvek] toggle ambient widget", error);
        }
      }
      return start();
    }
    if (status === "listening") return finish();
    if (status === "idle" || status === "success" || status === "error") return start();
  }

  async function regenerate(templateId?: string): Promise<void> {
    const { rawTranscript, durationSec, recordId } = state();
    if (rawTranscript.trim() === "") {
      env.toast({ variant: "destructive", title: "Régénération impossible", description: "Aucun transcript brut disponible pour cette session." });
      return;
    }
    // Two runs at once would deliver twice and write the history twice.
    if (busy) return;
    if (templateId) setSelectedModelId(templateId);
    const template = env.resolveTemplate(templateId ?? state().selectedModelId);
    state().setModelName(nameOf(template));
    state().beginGenerating(rawTranscript, durationSec);
    busy = true;
    cancelled = false;
    try {
      const observationText = await regenerateFromTranscript(deps, { ...generation(template, durationSec), rawTranscript, recordId });
      if (cancelled) return;
      await succeed({ observationText, recordId });
    } catch (error) {
      if (!cancelled) state().setError(transcriptionErrorMessage(error, AMBIENT_TEXTS.regenerateFailed));
    } finally {
      busy = false;
    }
  }

  async function retry(): Promise<void> {
    if (state().rawTranscript.trim() !== "") return regenerate();
    const recordingSessionId = sessionIdNow();
    if (!recordingSessionId) {
      state().resetToIdle();
      return start();
    }
    if (busy) return;
    busy = true;
    cancelled = false;
    try {
      const { durationSec } = state();
      const template = env.resolveTemplate(state().selectedModelId);
      state().setRecordingSessionId(recordingSessionId);
      state().beginGenerating("", durationSec);
      try {
        const result = await retryAmbientFromSession(deps, {
          ...generation(template, durationSec),
          recordingSessionId,
          onTranscript: (text) => {
            if (!cancelled) state().beginGenerating(text, durationSec);
          },
        });
        if (cancelled) {
          state().setError(AMBIENT_TEXTS.interrupted);
          return;
        }
        if (await succeed(result)) env.notify(AMBIENT_TEXTS.notifyTitle, AMBIENT_TEXTS.notifyDelivered);
      } catch (error) {
        if (!cancelled) state().setError(transcriptionErrorMessage(error, AMBIENT_TEXTS.retryFailed));
      }
    } finally {
      busy = false;
    }
  }

  async function sendInstruction(text: string): Promise<void> {
    const { observationText, recordId } = state();
    if (text.trim() === "" || observationText.trim() === "") return;
    try {
      const refined = await refineAndPersistObservation(deps, { observation: observationText, instruction: text, recordId });
      if (refined === "") {
        state().setInstructionFeedback("rejected");
        return;
      }
      state().setObservationText(refined);
      state().setInstructionFeedback("accepted");
      const copiedAt = await env.copy(refined);
      if (copiedAt !== null) state().setClipboardCopiedAt(copiedAt);
      if (recordId) env.invalidateRecord(recordId);
      bumpHistory();
    } catch {
      state().setInstructionFeedback("rejected");
      env.toast({
        variant: "destructive",
        title: "Instruction refusée",
        description: "L’observation n’a pas pu être modifiée. Reformulez ou réessayez.",
      });
    }
  }

  async function copyObservation(): Promise<void> {
    const copiedAt = await env.copy(state().observationText);
    if (copiedAt !== null) {
      state().setClipboardCopiedAt(copiedAt);
      env.toast({ title: "Copié", description: "Observation copiée dans le presse-papiers" });
    } else {
      env.toast({ variant: "destructive", title: "Copie impossible", description: "Le presse-papiers n’est pas accessible." });
    }
  }

  function setSelectedModelId(id: string | null): void {
    state().setSelectedModelId(id);
    state().setModelName(id ? nameOf(env.resolveTemplate(id)) : autoLabelFor(env.templates()));
  }

  async function setTeleconsult(enabled: boolean): Promise<void> {
    await env.saveTeleconsultation(enabled);
    if (state().status !== "listening") return;
    state().setListeningSystemAudio(enabled);
    try {
      await restartAmbientCapture(deps, { deviceId: env.settings().audioInputDeviceId, captureSystemAudio: enabled });
    } catch (error) {
      state().setListeningSystemAudio(false);
      env.toast({ variant: "destructive", title: "Téléconsultation", description: messageOf(error) || AMBIENT_TEXTS.teleconsultFailed });
    }
  }

  /** A reloaded window offers to transcribe the recording its consultation left on the server. */
  function recover(): void {
    if (state().status !== "idle") return;
    const record = readAmbientRecovery();
    if (record) state().restoreRecoverable(record);
  }

  return {
    start,
    finish,
    cancel,
    toggle,
    regenerate,
    retry,
    sendInstruction,
    copyObservation,
    newConsultation: () => state().resetToIdle(),
    setSelectedModelId,
    setTeleconsult,
    recover,
    isBusy: () => busy,
  };
}

export type AmbientController = ReturnType<typeof createAmbientController>;
