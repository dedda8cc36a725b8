// The start of a classic dictation: claim a session (in the open document, or
// outside the application when the window has no focus), then open the
// microphone and the recording. A start that fails, and a recording that
// breaks, release everything they took.
import type { DictationMode } from "@/shared/model";
import type { StartSessionResult } from "../session/orchestrator";
import { outOfAppRefusalMessage, startRefusalMessage } from "../stores/labels";
import { messageOf, type ControllerContext } from "./controller-context";
import type { DictationController } from "./controller-deps";
import { getActiveDocumentTarget, navigateToInAppStart } from "./document-target";

export const KEPT_IN_HISTORY = "Le début de la dictée est conservé dans l’historique.";
export const NOTHING_KEPT = "Rien n’a pu être transcrit : la dictée n’est pas dans l’historique.";

/** A message that promises the history a record it did not get loses that promise. */
export function withoutHistoryClaim(message: string): string {
  return message
    .split(/(?<=[.;])\s+/)
    .filter((sentence) => !sentence.includes("historique"))
    .join(" ")
    .replace(/\s*;$/, ".")
    .replace(/([.)]\s+)(\p{Ll})/gu, (_, gap: string, letter: string) => gap + letter.toUpperCase());
}

/** Answers the start step: true when the recording runs. */
export function createStartDictation(
  ctx: ControllerContext,
  controller: Pick<DictationController, "start" | "stop">,
): () => Promise<boolean> {
  const { deps, run, deepText, status, settings, sound } = ctx;
  let forceOutOfApp = false;
  let stealNext = false;

  /** A session start that throws must not leave the physician without a word. */
  async function claimSession(mode: DictationMode, stealing: boolean): Promise<StartSessionResult | null> {
    const resume = () => {
      stealNext = true;
      if (run.outOfApp) forceOutOfApp = true;
      void controller.start();
    };
    const refuse = (description: string) => {
      deps.toast({ variant: "destructive", title: "Dictée indisponible", description });
      return null;
    };
    if (run.outOfApp) {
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
      run.outOfAppActivityId = result.activityId ?? null;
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
    run.inAppDocumentId = result.documentId ?? target?.documentId ?? null;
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
    const release = releaseEverything().finally(() => {
      if (abandoning === release) abandoning = null;
    });
    abandoning = release;
    return release;
  }

  /**
   * The recording broke while the physician spoke: the microphone closes and
   * the slot is freed as for a failed start, but what the server already
   * holds is transcribed, so it is in the history, and the message says
   * whether it is.
   */
  function keepWhatWasSent(message: string): Promise<void> {
    const kept = transcribeWhatWasSent(message).finally(() => {
      if (abandoning === kept) abandoning = null;
    });
    abandoning = kept;
    return kept;
  }

  async function transcribeWhatWasSent(message: string): Promise<void> {
    ctx.stopDurationTick();
    run.recordingEpoch += 1;
    run.ownsRecording = false;
    const transcribed = deps.streams.finishAfterError().then(
      async (text) => {
        if (text.trim() === "") return false;
        // The record holds only the words sent before the error: it says so,
        // as the record of a cut transcription does.
        await deps
          .postProcessDictation({ recordId: deps.streams.lastRecordId(), mode: "dictation", rawText: text, incomplete: true })
          .catch((error: unknown) => console.warn("[tolvek] marque « incomplète » de l’historique non enregistrée", error));
        return true;
      },
      (error: unknown) => {
        console.warn("[tolvek] transcription de la partie transmise impossible", error);
        return false;
      },
    );
    await ctx.closeLiveWithoutText();
    await ctx.stopOutOfAppActivity();
    const kept = await transcribed;
    status().bumpHistoryVersion();
    const outcome = kept ? `${message} ${KEPT_IN_HISTORY}` : `${withoutHistoryClaim(message)} ${NOTHING_KEPT}`;
    ctx.errorToast(kept && message.includes("historique") ? message : outcome.trim());
  }

  async function releaseEverything(): Promise<void> {
    ctx.stopDurationTick();
    run.recordingEpoch += 1;
    run.ownsRecording = false;
    try {
      await deps.streams.abandon();
    } catch (error) {
      console.warn("[tolvek] abandon de l’enregistrement KO", error);
    }
    await ctx.closeLiveWithoutText();
    await ctx.stopOutOfAppActivity();
  }

  return async function runStart(): Promise<boolean> {
    // A new start must not be caught by the release of the one that failed.
    if (abandoning) await abandoning;
    const liveClassic = deps.orchestrator.getLiveInAppClassic();
    run.outOfApp = forceOutOfApp || (!deps.isAppFocused() && !liveClassic);
    forceOutOfApp = false;
    const mode: DictationMode = settings().mode === "assistant" ? "assistant" : "dictation";
    const stealing = stealNext;
    stealNext = false;
    run.inAppDocumentId = null;

    if (run.outOfApp || !liveClassic) {
      // The microphone opens at the press, before the slot's claim answers:
      // a physician speaks at once. A refusal closes it, with what it heard.
      deps.streams.openAhead(settings().audioInputDeviceId);
      const claimed = await claimSession(mode, stealing);
      if (!claimed) {
        await deps.streams.abandon().catch((error: unknown) => console.warn("[tolvek] fermeture du micro KO", error));
        return false;
      }
    } else {
      run.inAppDocumentId = liveClassic.documentId;
    }

    status().clearError();
    status().setStatus("recording");
    status().setDuration(0);
    // The overlay says "recording" once the microphone delivers: before
    // that, words spoken would be lost and the card would claim otherwise.
    if (run.outOfApp && settings().mode === "assistant" && deps.caretInjection()) deepText.preCapture();
    else deepText.abort();
    sound("start");
    deps.systemAudio.duck(settings().systemAudioMode);
    ctx.startDurationTick();
    const epoch = ++run.recordingEpoch;
    let starting = true;
    let brokeDuringStart = false;
    const recordingBroke = (error: Error) => {
      const message = messageOf(error, "Erreur de dictée");
      status().setError(message);
      deepText.abort();
      sound("error");
      deps.systemAudio.restore();
      if (run.outOfApp) deps.overlay.flashError(ctx.overlayState(), message);
      else ctx.pushOverlay();
      void keepWhatWasSent(message);
    };

    try {
      await deps.streams.start({
        language: settings().language,
        deviceId: settings().audioInputDeviceId,
        onPartial: (text) => {
          status().setPartialTranscript(text);
          deps.delivery.applyLivePartial(text);
        },
        onSoundKept: () => {
          if (epoch === run.recordingEpoch && status().status === "recording") ctx.pushOverlay();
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
          if (epoch !== run.recordingEpoch || status().status !== "recording") return;
          // Handled at once, even while the start still runs: the microphone
          // must not keep recording. The start's failure then says nothing more.
          if (starting) brokeDuringStart = true;
          recordingBroke(error);
        },
      });
      starting = false;
      // A recording given up during its start is not ours to stop any more.
      run.ownsRecording = epoch === run.recordingEpoch;
      return true;
    } catch (error) {
      starting = false;
      if (brokeDuringStart) {
        // The break was told, and what it took is being released.
        ctx.stopDurationTick();
        if (abandoning) await abandoning;
        await abandonDictation();
        return false;
      }
      ctx.stopDurationTick();
      deps.systemAudio.restore();
      const message = messageOf(error, "Impossible de démarrer la dictée");
      status().setError(message);
      sound("error");
      ctx.errorToast(message);
      await abandonDictation();
      ctx.pushOverlay();
      return false;
    }
  };
}
