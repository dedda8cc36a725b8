// The stop of a classic dictation: close the recording, wait for its
// transcript, and hand it on: to a voice edit when one was captured or asked
// for, to the delivery otherwise. Whatever happens, the dictation ends idle
// (or in error) with its slot freed.
import { transcriptionErrorMessage } from "../ai/failures";
import type { DictationMode } from "@/shared/model";
import { dictationSessionStore } from "../stores/dictation-session-store";
import type { ControllerContext } from "./controller-context";
import { detectSpokenModeSwitch } from "./spoken-mode";

/** Delivers a transcript; answers whether the overlay shows a flash of its own. */
export type DeliverDictation = (text: string, effectiveMode: DictationMode) => Promise<boolean>;

export async function stopDictation(ctx: ControllerContext, deliver: DeliverDictation): Promise<void> {
  const { deps, run, deepText, status, settings, sound } = ctx;
  const capture = deepText.takeCaptureState();
  if (run.startInFlight) {
    const started = await run.startInFlight;
    if (!started) return;
  }
  // The status alone does not say whose recording runs: a stop finishes only
  // the one this controller started, once.
  if (status().status !== "recording" || !run.ownsRecording) return;
  run.ownsRecording = false;
  ctx.stopDurationTick();
  run.recordingEpoch += 1;
  // The microphone stops first, before the host hears of anything else: the
  // stop sound stays out of the recording, and the last words are on their
  // way while the page renders. Its failure is handled below.
  const finishing = deps.streams.finish("voice_dictation");
  // The physician stops where the text is meant to go; noted now, not when
  // the text is ready, by which time the focus may be on another record.
  run.injectionTarget =
    run.outOfApp && deps.caretInjection() && deps.injector.noteTarget
      ? deps.injector.noteTarget().catch(() => null)
      : Promise.resolve(null);
  sound("stop");
  deps.systemAudio.restore();
  status().setStatus("processing");
  status().setAudioLevel(0);
  dictationSessionStore.getState().setStage("transcribing");
  ctx.pushOverlay();
  let flashed = false;
  try {
    const transcript = await finishing;
    if (capture.kind === "active") {
      status().setStatus("idle");
      // The voice edit flashes its own outcome; a push now would take it off the overlay.
      flashed = true;
      await deepText.finish(transcript);
      return;
    }
    const spoken = detectSpokenModeSwitch(transcript);
    if (spoken.mode) settings().setMode(spoken.mode);
    const effectiveMode: DictationMode = (spoken.mode ?? settings().mode) === "assistant" ? "assistant" : "dictation";
    const text = spoken.text;
    if (run.outOfApp && effectiveMode === "assistant" && deps.caretInjection() && text.trim() !== "" && deepText.isEditInstruction(text)) {
      console.info("[tolvek] intention de modification détectée → pipeline Deep Text");
      status().setStatus("idle");
      flashed = true;
      await deepText.finish(text);
      return;
    }
    deepText.abort();
    if (text.trim() === "") {
      status().bumpHistoryVersion();
      await ctx.closeLiveWithoutText();
      return;
    }
    flashed = await deliver(text, effectiveMode);
  } catch (error) {
    const message = transcriptionErrorMessage(error, "Échec de la transcription");
    status().setError(message);
    status().bumpHistoryVersion();
    sound("error");
    ctx.errorToast(message);
    deps.overlay.flashError(ctx.overlayState(), message);
    flashed = true;
    // A live session the failure left open would hold the slot.
    await ctx.closeLiveWithoutText();
  } finally {
    if (status().status !== "error") status().setStatus("idle");
    run.startInFlight = null;
    await ctx.stopOutOfAppActivity();
    if (!flashed) ctx.pushOverlay();
  }
}
