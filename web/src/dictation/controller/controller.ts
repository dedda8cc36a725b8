// The classic dictation of the main window, from the user's start to the
// delivered text. The layout mounts it once; shortcuts, the SpeechMike, the
// tray and the pages reach it through its actions.
import type { OverlayState } from "@/overlay";
import type { AppSettings, SettingsState } from "@/settings";
import type { ToastOptions } from "@/ui";
import { dictationWarningToast } from "../ai/warnings";
import { transcriptionErrorMessage } from "../ai/failures";
import { ACCESSIBILITY_DENIED, type TextInjector } from "../injection/text-injector";
import type { DictationMode } from "../model/modes";
import type { Occupant } from "../occupancy/occupant";
import type { RecordingOrchestrator, StartSessionResult } from "../session/orchestrator";
import { dictationSessionStore } from "../stores/dictation-session-store";
import { outOfAppRefusalMessage, startRefusalMessage } from "../stores/labels";
import type { Delivery } from "./delivery";
import { getActiveDocumentTarget, navigateToInAppStart } from "./document-target";
import type { PostProcessResult } from "./post-process";
import type { DictationSound } from "./sounds";
import { detectSpokenModeSwitch } from "./spoken-mode";
import { dictationStatusStore, type DictationStatus } from "./status-store";
import type { DictationStreamOptions } from "./streams";

export const ACCESSIBILITY_DENIED_MESSAGE =
  "Collage refusé : autorisez Tolvek dans Réglages système › Confidentialité et sécurité › Accessibilité, puis réessayez.";
export const REJECTED_OVERLAY_TEXT = "⚠ Réponse IA bloquée — rien inséré";
const WARNING_OVERLAY_TEXT: Partial<Record<string, string>> = {
  "assistant-rejected": REJECTED_OVERLAY_TEXT,
  "persist-failed": "⚠ Sauvegarde historique échouée",
  "persist-missing": "⚠ Mode Assistant non enregistré",
};
const DURATION_TICK_MS = 1_000;

/** What a later voice-edit flow plugs in; without it there is never a capture to work on. */
export interface DeepTextHooks {
  takeCaptureState(): { kind: "active"; text: string } | { kind: "expired" } | { kind: "none" };
  preCapture(): void;
  abort(): void;
  isEditInstruction(text: string): boolean;
  finish(instruction: string): Promise<{ outcome: string; edits?: unknown[] } | null>;
}

export const NO_DEEP_TEXT: DeepTextHooks = {
  takeCaptureState: () => ({ kind: "none" }),
  preCapture: () => undefined,
  abort: () => undefined,
  isEditInstruction: () => false,
  finish: async () => null,
};

export interface DictationStreams {
  start(options: DictationStreamOptions): Promise<void>;
  finish(mode?: "voice_dictation"): Promise<string>;
  /** Stops the capture and drops the server recording: nothing of it will be transcribed. */
  abandon(): Promise<void>;
  lastRecordId(): string | null;
}

export interface ControllerDeps {
  streams: DictationStreams;
  injector: TextInjector;
  orchestrator: Pick<
    RecordingOrchestrator,
    "startInApp" | "startOutOfApp" | "stop" | "getLiveInAppClassic" | "getActivity"
  >;
  delivery: Delivery;
  postProcessDictation(input: { recordId: string | null; mode: DictationMode; rawText: string }): Promise<PostProcessResult>;
  archive(input: { text: string; recordId: string | null; mode: DictationMode }): Promise<unknown>;
  settings: { getState(): Pick<SettingsState, keyof AppSettings | "setMode" | "toggleMode"> };
  isAppFocused(): boolean;
  caretInjection(): boolean;
  requestSteal(occupant: Occupant, resume: () => void): void;
  toast(options: ToastOptions): unknown;
  play(sound: DictationSound): void;
  overlay: {
    push(state: OverlayState): void;
    level(level: number): void;
    flashError(state: OverlayState, message: string): void;
    flashDelivery(state: OverlayState, notice: { message: string; detail?: string }): Promise<void>;
    notifyMode(state: OverlayState): void;
  };
  systemAudio: { duck(mode: AppSettings["systemAudioMode"]): void; restore(): void };
  deepText?: DeepTextHooks;
  documentErrorMessage(error: unknown): string;
}

export interface DictationController {
  start(): Promise<void>;
  stop(): Promise<void>;
  toggle(): Promise<void>;
  switchMode(source?: "ui" | "global" | string): void;
  pushToTalkDown(): Promise<void>;
  pushToTalkUp(): Promise<void>;
  dispose(): void;
}

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : fallback;

export function createDictationController(deps: ControllerDeps): DictationController {
  const status = () => dictationStatusStore.getState();
  const settings = () => deps.settings.getState();
  const deepText = deps.deepText ?? NO_DEEP_TEXT;
  const sound = (name: DictationSound) => {
    if (settings().dictationSounds) deps.play(name);
  };

  let forceOutOfApp = false;
  let stealNext = false;
  let outOfApp = false;
  let outOfAppActivityId: string | null = null;
  /** The document page that started an in-app dictation; its text must not land anywhere else. */
  let inAppDocumentId: string | null = null;
  let startInFlight: Promise<boolean> | null = null;
  let timer: ReturnType<typeof setInterval> | null = null;
  let startedAt = 0;
  let recordingEpoch = 0;

  const overlayState = (): OverlayState => {
    const s = settings();
    return {
      status: status().status,
      mode: s.mode === "assistant" ? "assistant" : "dictation",
      position: s.overlayPosition,
      alwaysVisible: s.overlayAlwaysVisible,
      adaptToDock: s.overlayAdaptToDock,
    };
  };
  const pushOverlay = () => deps.overlay.push(overlayState());
  const errorToast = (description: string) => deps.toast({ variant: "destructive", title: "Erreur", description });

  const clearTimer = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };

  async function stopOutOfAppActivity(): Promise<void> {
    const id = outOfAppActivityId;
    outOfAppActivityId = null;
    if (!id) return;
    try {
      await deps.orchestrator.stop(id);
    } catch (error) {
      console.warn("[tolvek] libération de la dictée hors app KO", error);
    }
  }

  async function closeLiveWithoutText(): Promise<void> {
    try {
      const live = deps.orchestrator.getLiveInAppClassic();
      if (live?.mode === "assistant") await deps.delivery.deliverToLiveRewrite("", null);
      else await deps.delivery.commitLiveDictation("", null);
    } catch (error) {
      console.warn("[tolvek] clôture de la session in-app KO", error);
    }
  }

  /** A session start that throws must not leave the physician without a word. */
  async function claimSession(mode: DictationMode, stealing: boolean): Promise<StartSessionResult | null> {
    const resume = () => {
      stealNext = true;
      if (outOfApp) forceOutOfApp = true;
      void controller.start();
    };
    const refuse = (description: string) => {
      deps.toast({ variant: "destructive", title: "Dictée indisponible", description });
      return null;
    };
    if (outOfApp) {
      let result: StartSessionResult;
      try {
        result = await deps.orchestrator.startOutOfApp(mode, stealing ? { stealOccupancy: true } : undefined);
      } catch (error) {
        console.warn("[tolvek] démarrage de la dictée hors app KO", error);
        return refuse(messageOf(error, "Impossible de démarrer la dictée"));
      }
      if (result.status === "occupancy-conflict" && result.occupant) {
        deps.requestSteal(result.occupant, resume);
        return null;
      }
      if (result.status !== "started") return refuse(outOfAppRefusalMessage(result));
      outOfAppActivityId = result.activityId ?? null;
      console.info("[tolvek] dictée hors app (fenêtre sans focus) → startOutOfApp, document à l’arrêt");
      return result;
    }
    const target = getActiveDocumentTarget();
    const options = {
      ...(target ? { documentId: target.documentId } : {}),
      ...(stealing ? { stealOccupancy: true } : {}),
    };
    let result: StartSessionResult;
    try {
      result = await deps.orchestrator.startInApp(mode, Object.keys(options).length > 0 ? options : undefined);
    } catch (error) {
      return refuse(deps.documentErrorMessage(error));
    }
    if (result.status === "occupancy-conflict" && result.occupant) {
      deps.requestSteal(result.occupant, resume);
      return null;
    }
    if (result.status === "in-app-controls-disabled" || result.status === "occupancy-conflict") {
      return refuse(startRefusalMessage(result));
    }
    inAppDocumentId = result.documentId ?? target?.documentId ?? null;
    if (!target && result.status === "started" && result.documentId) {
      navigateToInAppStart(result.documentId, result.activityId, mode);
    } else if (!target && result.status === "already-recording" && result.activityId) {
      const documentId = deps.orchestrator.getActivity(result.activityId)?.documentId;
      if (documentId) navigateToInAppStart(documentId, result.activityId, mode);
    }
    return result;
  }

  /** The dictation cannot go on: nothing may keep the microphone, the recording or the slot. */
  let abandoning: Promise<void> | null = null;
  function abandonDictation(): Promise<void> {
    const run = releaseEverything().finally(() => {
      if (abandoning === run) abandoning = null;
    });
    abandoning = run;
    return run;
  }

  async function releaseEverything(): Promise<void> {
    clearTimer();
    recordingEpoch += 1;
    try {
      await deps.streams.abandon();
    } catch (error) {
      console.warn("[tolvek] abandon de l’enregistrement KO", error);
    }
    await closeLiveWithoutText();
    await stopOutOfAppActivity();
  }

  async function runStart(): Promise<boolean> {
    // A new start must not be caught by the release of the one that failed.
    if (abandoning) await abandoning;
    const liveClassic = deps.orchestrator.getLiveInAppClassic();
    outOfApp = forceOutOfApp || (!deps.isAppFocused() && !liveClassic);
    forceOutOfApp = false;
    const mode: DictationMode = settings().mode === "assistant" ? "assistant" : "dictation";
    const stealing = stealNext;
    stealNext = false;
    inAppDocumentId = null;

    if (outOfApp || !liveClassic) {
      const claimed = await claimSession(mode, stealing);
      if (!claimed) return false;
    } else {
      inAppDocumentId = liveClassic.documentId;
    }

    status().clearError();
    status().setStatus("recording");
    status().setDuration(0);
    pushOverlay();
    if (outOfApp && settings().mode === "assistant" && deps.caretInjection()) deepText.preCapture();
    else deepText.abort();
    sound("start");
    deps.systemAudio.duck(settings().systemAudioMode);
    startedAt = Date.now();
    clearTimer();
    timer = setInterval(() => status().setDuration(Math.floor((Date.now() - startedAt) / 1000)), DURATION_TICK_MS);
    const epoch = ++recordingEpoch;

    try {
      await deps.streams.start({
        language: settings().language,
        deviceId: settings().audioInputDeviceId,
        onPartial: (text) => {
          status().setPartialTranscript(text);
          deps.delivery.applyLivePartial(text);
        },
        onAudioLevel: (level) => {
          status().setAudioLevel(level);
          deps.overlay.level(level);
        },
        onConnectionStatus: (state) => {
          if (state === "reconnecting") {
            deps.toast({
              title: "Connexion interrompue",
              description:
                "Reconnexion au serveur de dictée en cours… Continuez à parler : l’audio est mis en attente et sera envoyé dès le retour du réseau.",
            });
          } else {
            deps.toast({ title: "Connexion rétablie", description: "La dictée a repris ; l’audio mis en attente a été envoyé." });
          }
        },
        onWarning: (error) => deps.toast({ variant: "destructive", title: "Attention", description: error.message }),
        onRecordingLimit: (error) => {
          deps.toast({ variant: "destructive", title: "Dictée arrêtée", description: error.message });
          void controller.stop();
        },
        onError: (error) => {
          // A late report from a recording already given up is no news.
          if (epoch !== recordingEpoch || status().status !== "recording") return;
          const message = messageOf(error, "Erreur de dictée");
          status().setError(message);
          deepText.abort();
          sound("error");
          errorToast(message);
          deps.systemAudio.restore();
          if (outOfApp) deps.overlay.flashError(overlayState(), message);
          else pushOverlay();
          void abandonDictation();
        },
      });
      return true;
    } catch (error) {
      clearTimer();
      deps.systemAudio.restore();
      const message = messageOf(error, "Impossible de démarrer la dictée");
      status().setError(message);
      sound("error");
      errorToast(message);
      await abandonDictation();
      pushOverlay();
      return false;
    }
  }

  async function deliver(text: string, effectiveMode: DictationMode): Promise<boolean> {
    const recordId = deps.streams.lastRecordId();
    const live = deps.orchestrator.getLiveInAppClassic();
    const liveAssistant = !outOfApp && live?.mode === "assistant";
    if (liveAssistant || effectiveMode === "assistant") dictationSessionStore.getState().setStage("structuring");
    const result = await deps.postProcessDictation({ recordId, mode: effectiveMode, rawText: text });
    const rejected = result.warning === "assistant-rejected";
    // The archive is written while the text is delivered: the physician waits
    // for the text, not for its copy in the documents.
    const archived =
      outOfApp && !rejected
        ? deps
            .archive({ text: (result.document || result.delta || text).trim(), recordId, mode: effectiveMode })
            .then(
              () => undefined,
              (error: unknown) => console.warn("[tolvek] archivage document hors-app échoué", error),
            )
        : Promise.resolve();
    const target = getActiveDocumentTarget();
    const warningToast = dictationWarningToast(result.warning, { canRetry: !outOfApp && !!target });
    if (warningToast) {
      const retry = result.warning === "assistant-failed" && !outOfApp && target;
      deps.toast({
        variant: "destructive",
        ...warningToast,
        ...(retry ? { action: { label: "Relancer", onClick: () => void deps.delivery.retryStructuring(text, result.recordId ?? recordId) } } : {}),
      });
    }
    let flashed = false;
    const flash = result.warning ? WARNING_OVERLAY_TEXT[result.warning] : undefined;
    if (flash) {
      deps.overlay.flashError(overlayState(), flash);
      flashed = true;
    }

    const deliveredRecordId = result.recordId ?? recordId;
    let delivered = false;
    if (!outOfApp) {
      // The page that started this dictation is gone: its text is kept in the
      // history, never sent to whatever now has the focus.
      const startedTarget = inAppDocumentId;
      if (liveAssistant) {
        delivered = await deps.delivery.deliverToLiveRewrite(rejected ? "" : result.document, deliveredRecordId, { instruction: text });
      } else {
        delivered = await deps.delivery.commitLiveDictation(text, deliveredRecordId);
        if (!live) {
          const current = getActiveDocumentTarget();
          if (!startedTarget || current?.documentId === startedTarget) {
            delivered =
              (await deps.delivery.deliverToOpenDocument({
                startedOutOfApp: false,
                mode: effectiveMode,
                rawText: text,
                delta: result.delta,
                document: result.document,
                recordId: deliveredRecordId,
              })) || delivered;
          }
        }
      }
      if (!delivered && !rejected) {
        deps.toast({
          variant: "destructive",
          title: "Document fermé",
          description: "Le document de la dictée n’est plus ouvert : le texte est conservé dans l’historique.",
        });
      }
      if (delivered) sound("delivered");
      return flashed;
    }

    let injected = false;
    if (deps.caretInjection()) {
      if (result.delta) {
        await deps.injector.inject(result.delta);
        injected = true;
        if (!flashed) {
          const notice = { message: "↓ Inséré", ...(effectiveMode === "assistant" ? { detail: "Pour modifier : « corrige… », « modifie… »" } : {}) };
          await deps.overlay.flashDelivery(overlayState(), notice).catch((error: unknown) =>
            console.warn("[tolvek] bilan overlay de livraison hors app KO", error),
          );
          flashed = true;
        }
      }
    } else if (!rejected && result.document) {
      await deps.injector.inject(result.document);
      injected = true;
      deps.toast({ title: "Copié", description: "Transcription copiée dans le presse-papier" });
    }
    await archived;
    if (injected) sound("delivered");
    return flashed;
  }

  async function runStop(): Promise<void> {
    const capture = deepText.takeCaptureState();
    if (startInFlight) {
      const started = await startInFlight;
      if (!started) return;
    }
    if (status().status !== "recording") return;
    clearTimer();
    recordingEpoch += 1;
    // The microphone stops before the sound and the screens change: the stop
    // sound stays out of the recording, and the last words are on their way
    // while the page renders. Its failure is handled below.
    const finishing = deps.streams.finish("voice_dictation");
    sound("stop");
    deps.systemAudio.restore();
    status().setStatus("processing");
    status().setAudioLevel(0);
    dictationSessionStore.getState().setStage("transcribing");
    pushOverlay();
    let flashed = false;
    try {
      const transcript = await finishing;
      if (capture.kind === "active") {
        status().setStatus("idle");
        await deepText.finish(transcript);
        return;
      }
      const spoken = detectSpokenModeSwitch(transcript);
      if (spoken.mode) settings().setMode(spoken.mode);
      const effectiveMode: DictationMode = (spoken.mode ?? settings().mode) === "assistant" ? "assistant" : "dictation";
      const text = spoken.text;
      if (outOfApp && effectiveMode === "assistant" && deps.caretInjection() && text.trim() !== "" && deepText.isEditInstruction(text)) {
        console.info("[tolvek] intention de modification détectée → pipeline Deep Text");
        status().setStatus("idle");
        await deepText.finish(text);
        return;
      }
      deepText.abort();
      if (text.trim() === "") {
        status().bumpHistoryVersion();
        await closeLiveWithoutText();
        return;
      }
      flashed = await deliver(text, effectiveMode);
    } catch (error) {
      let message = transcriptionErrorMessage(error, "Échec de la transcription");
      if (message === ACCESSIBILITY_DENIED) message = ACCESSIBILITY_DENIED_MESSAGE;
      status().setError(message);
      status().bumpHistoryVersion();
      sound("error");
      errorToast(message);
      deps.overlay.flashError(overlayState(), message);
      flashed = true;
      // A live session the failure left open would hold the slot.
      await closeLiveWithoutText();
    } finally {
      if (status().status !== "error") status().setStatus("idle");
      startInFlight = null;
      await stopOutOfAppActivity();
      if (!flashed) pushOverlay();
    }
  }

  const controller: DictationController = {
    async start() {
      const current = status().status;
      if (current === "recording" || current === "processing" || startInFlight) return;
      const run = runStart().catch((error: unknown) => {
        // Whatever broke, the user must be able to start again.
        console.error("[tolvek] démarrage de la dictée en échec", error);
        errorToast(messageOf(error, "Impossible de démarrer la dictée"));
        return false;
      });
      startInFlight = run;
      await run;
      if (startInFlight === run) startInFlight = null;
    },
    async stop() {
      try {
        await runStop();
      } catch (error) {
        console.error("[tolvek] arrêt de la dictée en échec", error);
        errorToast(messageOf(error, "Échec de la transcription"));
      }
    },
    async toggle() {
      const current = status().status;
      if (current === "recording") await controller.stop();
      else if (current === "idle" || current === "error") await controller.start();
    },
    switchMode(source = "ui") {
      settings().toggleMode();
      sound("switch");
      pushOverlay();
      if (source === "global") deps.overlay.notifyMode(overlayState());
    },
    pushToTalkDown: () => controller.start(),
    pushToTalkUp: () => controller.stop(),
    dispose() {
      clearTimer();
      recordingEpoch += 1;
      void deps.streams.abandon().catch(() => undefined);
    },
  };
  return controller;
}

export type { DictationStatus };
