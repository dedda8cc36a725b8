// The owner of the window's consultation: its start, capture, transcript and
// observation, the document and in-app session it belongs to, where its
// observation goes, and its recovery. Its state is `ambientStore`; screens read
// it and call these actions. One operation runs at a time. Every operation
// holds the turn it began in: a cancel, an abandon or an account change ends
// that turn, and whatever the operation finds afterwards (an open connection,
// a transcript, an observation) is let go instead of reaching the screen, the
// microphone or a document. Everything it reaches outside the store comes
// through `AmbientControllerEnv`, which the window wires once
// (use-ambient-consultation.ts) and tests wire with fakes.
import type { StoreApi } from "zustand";
import type { ResolvedTemplate } from "@/features/library";
import { SYSTEM_AUDIO_UNAVAILABLE, type ConnectionStatus } from "@/features/recognition";
import type { ToastOptions } from "@/shared/ui";
import { transcriptionErrorMessage } from "../ai/failures";
import type { ObservationTemplate } from "../ai/observation-service";
import { readAmbientRecovery, type AmbientState, type ConsultationTarget, type ObservationDelivery } from "../stores/ambient-store";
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
  notifyHandedOff: "Observation prête : elle attend la fenêtre principale",
  notifyKept: "Observation conservée dans l’historique",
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
  /** Puts the observation into the consultation's document, or hands it on when it has none. */
  deliver(text: string, recordId: string | null, target: ConsultationTarget): Promise<{ deliveredTo: ObservationDelivery }>;
  /** Ends the consultation's in-app session and fails its rail item. */
  abandonLive(activityId: string, summary?: string): Promise<void>;
  /** Gives back the slot that an in-app session of the page before a reload may still hold on the backend. */
  releaseLeftSession(activityId: string): Promise<void>;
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
  /** Takes this computer's one consultation seat; answers why not when another window's consultation runs. */
  claimSeat(): string | null;
  releaseSeat(): void;
  /** Shows the consultation widget, which starts the consultation there; null when this window has none. */
  showWidget(): Promise<void> | null;
  now(): number;
}

export function autoLabelFor(templates: readonly AmbientTemplateSource[]): string {
  const fallback = templates.find((template) => template.isDefault);
  return fallback ? `Sélection auto · ${fallback.name}` : "Sélection auto";
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "");

const NO_TARGET: ConsultationTarget = { documentId: null, activityId: null };

/** What the system notification says of where an observation went. */
export function deliveryNotice(deliveredTo: ObservationDelivery): string {
  if (deliveredTo === "document") return AMBIENT_TEXTS.notifyDelivered;
  if (deliveredTo === "main-window") return AMBIENT_TEXTS.notifyHandedOff;
  return AMBIENT_TEXTS.notifyKept;
}

/** Thrown inside a start that was cancelled while it connected: nothing more is opened. */
class StartAbandoned extends Error {}

export function createAmbientController(env: AmbientControllerEnv) {
  const { store, deps } = env;
  const state = () => store.getState();
  let busy = false;
  // The current turn: an operation that began in an older one is let go.
  let turn = 0;
  const begin = () => {
    busy = true;
    return ++turn;
  };
  const current = (mine: number) => mine === turn;
  const end = (mine: number) => {
    if (current(mine)) busy = false;
  };
  /** Ends the running operation's turn: what it finds later goes nowhere. */
  const dropRunning = () => {
    turn += 1;
    busy = false;
  };
  const target = (): ConsultationTarget => ({ documentId: state().documentId, activityId: state().activityId });
  async function abandonSession(activityId: string | null, summary?: string): Promise<void> {
    if (!activityId) return;
    if (state().activityId === activityId) state().releaseSession();
    await env.abandonLive(activityId, summary).catch(() => undefined);
  }
  /**
   * A recovered consultation ends or gives way to a new one: the slot its
   * earlier page's session left is given back. The session is taken off the
   * state at once; the caller awaits the release once its screen moved on.
   */
  async function letLeftSessionGo(): Promise<void> {
    const left = state().leftSessionId;
    if (!left) return;
    store.setState({ leftSessionId: null });
    await env.releaseLeftSession(left).catch(() => undefined);
  }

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

  /** Delivers into the consultation's own document (or hands on), then shows where it went. */
  async function succeed(mine: number, result: Pick<AmbientResult, "observationText" | "recordId">): Promise<ObservationDelivery | null> {
    const aimed = target();
    const { deliveredTo } = await env.deliver(result.observationText, result.recordId, aimed);
    // The delivery ended the consultation's session.
    if (aimed.activityId && state().activityId === aimed.activityId) state().releaseSession();
    if (!current(mine)) return null;
    const released = letLeftSessionGo();
    state().setSuccess({ observationText: result.observationText, recordId: result.recordId, clipboardCopiedAt: null, deliveredTo });
    if (result.recordId) env.invalidateRecord(result.recordId);
    bumpHistory();
    await released;
    return deliveredTo;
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

  /**
   * Starts listening for the given document and in-app session (none: the
   * observation is handed on at the end). A start that cannot run answers
   * false and ends the session it was given, so no slot stays held.
   */
  async function start(given: ConsultationTarget = NO_TARGET): Promise<boolean> {
    const { status } = state();
    const refuse = async () => {
      if (given.activityId && given.activityId !== state().activityId) await env.abandonLive(given.activityId).catch(() => undefined);
      return false;
    };
    if (busy || status === "listening" || status === "generating") return refuse();
    const taken = env.claimSeat();
    if (taken) {
      env.toast({ variant: "destructive", title: "Consultation déjà en cours", description: taken });
      return refuse();
    }
    const mine = begin();
    void letLeftSessionGo();
    const stillWanted = () => {
      if (!current(mine)) throw new StartAbandoned();
    };
    try {
      const template = env.resolveTemplate(state().selectedModelId);
      const systemAudio = await env.readTeleconsultation();
      stillWanted();
      state().startListening(nameOf(template), systemAudio, given);
      const { language, audioInputDeviceId } = env.settings();
      await startAmbientListening(deps, {
        language,
        deviceId: audioInputDeviceId,
        captureSystemAudio: systemAudio,
        stillWanted,
        onAudioLevel: (level, detail) => {
          if (current(mine)) state().setAudioLevel(level, detail);
        },
        onError: (error) => {
          if (current(mine)) captureFailed(error);
        },
        onConnectionStatus: connectionChanged,
        onWarning: (error) => env.toast({ variant: "destructive", title: "Attention", description: error.message }),
        onRecordingLimit: (error) => {
          env.toast({ variant: "destructive", title: "Écoute arrêtée", description: error.message });
          void finish();
        },
        onRecordingSession: (id) => {
          if (current(mine)) state().setRecordingSessionId(id);
        },
      });
      stillWanted();
      return true;
    } catch (error) {
      if (error instanceof StartAbandoned || !current(mine)) {
        // Cancelled while it connected: whatever opened since is closed and dropped.
        await discardAmbient(deps);
        if (state().status === "idle") env.releaseSeat();
        return false;
      }
      // A start that failed holds no audio: the server's recording is let go
      // and nothing offers to transcribe it.
      await discardAmbient(deps);
      state().setRecordingSessionId(null);
      state().setError(messageOf(error) || AMBIENT_TEXTS.startFailed);
      return false;
    } finally {
      end(mine);
    }
  }

  async function finish(): Promise<void> {
    if (busy || state().status !== "listening") return;
    const mine = begin();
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
            if (current(mine)) state().beginGenerating(text, durationSec);
          },
        });
        // Cancelled meanwhile: the screen already says what is left to do.
        if (!current(mine)) return;
        const deliveredTo = await succeed(mine, result);
        if (deliveredTo) env.notify(AMBIENT_TEXTS.notifyTitle, deliveryNotice(deliveredTo));
      } catch (error) {
        if (!current(mine)) return;
        state().setError(transcriptionErrorMessage(error, AMBIENT_TEXTS.finishFailed));
        bumpHistory();
        env.notify(AMBIENT_TEXTS.notifyTitle, AMBIENT_TEXTS.notifyFailed);
      }
    } finally {
      end(mine);
    }
  }

  async function cancel(): Promise<void> {
    const now = state();
    switch (now.status) {
      case "listening": {
        const startedAt = now.listeningStartedAt ?? env.now();
        if (env.now() - startedAt > AMBIENT_CANCEL_CONFIRM_SEC * 1000 && !(await env.confirm(AMBIENT_TEXTS.cancelQuestion))) return;
        // A start still connecting stops at its next step.
        dropRunning();
        const { activityId } = target();
        state().cancelToIdle();
        await discardAmbient(deps);
        await abandonSession(activityId);
        return;
      }
      case "generating":
        // The generation in progress is not stopped; its result is dropped.
        dropRunning();
        if (now.recordingSessionId || now.rawTranscript.trim() !== "") {
          state().setError(AMBIENT_TEXTS.interrupted);
        } else {
          // Nothing left to retry: the consultation's session and its slot are let go too.
          const { activityId } = target();
          const released = letLeftSessionGo();
          state().cancelToIdle();
          await abandonSession(activityId);
          await released;
        }
        return;
      case "error": {
        dropRunning();
        const { activityId } = target();
        const released = letLeftSessionGo();
        state().resetToIdle();
        await abandonSession(activityId);
        await released;
        return;
      }
      case "success":
        state().resetToIdle();
        return;
      default:
        return;
    }
  }

  /**
   * The account leaves (sign-out, switch): the consultation stops here. Its
   * server recording and its recovery record stay, under that account's
   * scope; nothing of it stays on screen or reaches a document.
   */
  async function leaveAccount(): Promise<void> {
    const { status, activityId } = state();
    dropRunning();
    const released = letLeftSessionGo();
    state().clearForAccountChange();
    if (status === "listening") {
      await deps.audioCapture.stop().catch(() => undefined);
      deps.voiceRecognition.disconnect();
    }
    await abandonSession(activityId);
    await released;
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
      await start();
      return;
    }
    if (status === "listening") return finish();
    if (status === "idle" || status === "success" || status === "error") await start();
  }

  async function regenerate(templateId?: string): Promise<void> {
    const { rawTranscript, durationSec, recordId } = state();
    if (rawTranscript.trim() === "") {
      env.toast({
        variant: "destructive",
        title: "Régénération impossible",
        description: "Aucun transcript brut disponible pour cette session.",
      });
      return;
    }
    // Two runs at once would deliver twice and write the history twice.
    if (busy) return;
    if (templateId) setSelectedModelId(templateId);
    const template = env.resolveTemplate(templateId ?? state().selectedModelId);
    state().setModelName(nameOf(template));
    state().beginGenerating(rawTranscript, durationSec);
    const mine = begin();
    try {
      const observationText = await regenerateFromTranscript(deps, { ...generation(template, durationSec), rawTranscript, recordId });
      if (!current(mine)) return;
      await succeed(mine, { observationText, recordId });
    } catch (error) {
      if (current(mine)) state().setError(transcriptionErrorMessage(error, AMBIENT_TEXTS.regenerateFailed));
    } finally {
      end(mine);
    }
  }

  async function retry(): Promise<void> {
    if (state().rawTranscript.trim() !== "") return regenerate();
    const recordingSessionId = sessionIdNow();
    if (!recordingSessionId) {
      // A new start, for the same document and session.
      const again = target();
      const released = letLeftSessionGo();
      state().resetToIdle();
      await Promise.all([start(again), released]);
      return;
    }
    if (busy) return;
    const mine = begin();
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
            if (current(mine)) state().beginGenerating(text, durationSec);
          },
        });
        if (!current(mine)) return;
        const deliveredTo = await succeed(mine, result);
        if (deliveredTo) env.notify(AMBIENT_TEXTS.notifyTitle, deliveryNotice(deliveredTo));
      } catch (error) {
        if (current(mine)) state().setError(transcriptionErrorMessage(error, AMBIENT_TEXTS.retryFailed));
      }
    } finally {
      end(mine);
    }
  }

  async function sendInstruction(text: string): Promise<boolean> {
    const { observationText, recordId, consultationId, instructionSending } = state();
    // One instruction at a time: two at once would each replace the other's result.
    if (instructionSending || text.trim() === "" || observationText.trim() === "") return false;
    const same = () => state().consultationId === consultationId && state().status === "success";
    store.setState({ instructionSending: true });
    try {
      const refined = await refineAndPersistObservation(deps, { observation: observationText, instruction: text, recordId });
      if (!same()) return false;
      if (refined === "") {
        state().setInstructionFeedback("rejected");
        return false;
      }
      state().setObservationText(refined);
      state().setInstructionFeedback("accepted");
      const copiedAt = await env.copy(refined);
      if (copiedAt !== null && same()) state().setClipboardCopiedAt(copiedAt);
      if (recordId) env.invalidateRecord(recordId);
      bumpHistory();
      return true;
    } catch {
      if (!same()) return false;
      state().setInstructionFeedback("rejected");
      env.toast({
        variant: "destructive",
        title: "Instruction refusée",
        description: "L’observation n’a pas pu être modifiée. Reformulez ou réessayez.",
      });
      return false;
    } finally {
      if (state().consultationId === consultationId) store.setState({ instructionSending: false });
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
    const { status, consultationId, listeningSystemAudio: before } = state();
    if (status !== "listening" || before === enabled) return;
    const same = () => state().status === "listening" && state().consultationId === consultationId;
    state().setListeningSystemAudio(enabled);
    const deviceId = env.settings().audioInputDeviceId;
    try {
      await restartAmbientCapture(deps, { deviceId, captureSystemAudio: enabled });
    } catch (error) {
      env.toast({ variant: "destructive", title: "Téléconsultation", description: messageOf(error) || AMBIENT_TEXTS.teleconsultFailed });
      if (!same()) return;
      // The restart stopped the earlier capture: it is started again as it
      // was, or the consultation ends as a failed capture does. It never
      // shows listening with no microphone.
      try {
        await restartAmbientCapture(deps, { deviceId, captureSystemAudio: before });
        if (same()) state().setListeningSystemAudio(before);
      } catch (again) {
        if (same()) captureFailed(again instanceof Error ? again : new Error(AMBIENT_TEXTS.captureFailed));
      }
    }
  }

  /**
   * Runs a generation that starts from elsewhere (a kept recording of the
   * history) as this window's consultation, for the given document and
   * session: it shows as generating, a cancel drops its result, and its
   * observation goes into that document only. A failure shows the message
   * the caller makes of it and ends the session. Answers where the
   * observation went, "dropped" after a cancel, "busy" when a consultation
   * runs, or "failed".
   */
  async function generateFor(
    given: ConsultationTarget & { recordId: string | null },
    durationSec: number,
    generate: (onTranscript: (text: string) => void) => Promise<AmbientResult>,
    failureMessage: (error: unknown) => string,
  ): Promise<{ outcome: ObservationDelivery | "dropped" | "busy" | "failed"; message?: string }> {
    const { status } = state();
    if (busy || status === "listening" || status === "generating") return { outcome: "busy" };
    void letLeftSessionGo();
    state().beginConsultationGenerating(given, durationSec, given.recordId);
    const mine = begin();
    try {
      const result = await generate((text) => {
        if (current(mine)) state().beginGenerating(text, durationSec);
      });
      if (!current(mine)) return { outcome: "dropped" };
      return { outcome: (await succeed(mine, result)) ?? "dropped" };
    } catch (error) {
      if (!current(mine)) return { outcome: "dropped" };
      const message = failureMessage(error);
      state().setError(message);
      await abandonSession(target().activityId, "Traitement interrompu");
      return { outcome: "failed", message };
    } finally {
      end(mine);
    }
  }

  /**
   * The page goes away (a reload, a closed window): the microphone closes at
   * once, without waiting for the host to see the next page. The server
   * recording and the recovery record stay, so the next page offers it.
   */
  function leavePage(): void {
    if (state().status !== "listening") return;
    void deps.audioCapture.stop().catch(() => undefined);
  }

  /** A reloaded window offers to transcribe the recording its consultation left on the server. */
  function recover(): void {
    if (busy || state().status !== "idle") return;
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
    newConsultation: () => {
      const released = letLeftSessionGo();
      state().resetToIdle();
      return released;
    },
    setSelectedModelId,
    setTeleconsult,
    recover,
    leavePage,
    leaveAccount,
    generateFor,
    isBusy: () => busy,
  };
}

export type AmbientController = ReturnType<typeof createAmbientController>;
