// What the steps of one classic dictation share: the dependencies, the state
// of the dictation under way, and the helpers every step uses (status,
// settings, sounds, overlay, the duration tick, the release of a session).
import type { OverlayState } from "@/features/overlay";
import { hostErrorCode, hostErrorText } from "@/shared/shell";
import type { InjectionTarget } from "../injection/text-injector";
import { NO_DEEP_TEXT, type ControllerDeps, type DeepTextHooks } from "./controller-deps";
import type { DictationSound } from "./sounds";
import { dictationStatusStore, type DictationStatusState } from "./status-store";

const DURATION_TICK_MS = 1_000;

export interface DictationRun {
  /** Chosen at each start: the text goes to another application. */
  outOfApp: boolean;
  outOfAppActivityId: string | null;
  /** The document page that started an in-app dictation; its text must not land anywhere else. */
  inAppDocumentId: string | null;
  /** The start under way; a stop waits for it. */
  startInFlight: Promise<boolean> | null;
  /** Bumped whenever a recording ends or is given up, so that a late report from an older one is ignored. */
  recordingEpoch: number;
  /** This controller started the recording that runs: only that one may be stopped and transcribed. */
  ownsRecording: boolean;
  /** The window in front when an out-of-app dictation stopped: its text goes there or nowhere. */
  injectionTarget: Promise<InjectionTarget | null>;
}

export interface ControllerContext {
  readonly deps: ControllerDeps;
  readonly run: DictationRun;
  readonly deepText: DeepTextHooks;
  status(): DictationStatusState;
  settings(): ReturnType<ControllerDeps["settings"]["getState"]>;
  /** Plays only while the sounds setting is on. */
  sound(name: DictationSound): void;
  overlayState(): OverlayState;
  /**
   * The state a delivered dictation ends in. A notice flashed during the
   * delivery hands the card back to it, never to "processing", which nothing
   * would push away.
   */
  deliveredOverlayState(): OverlayState;
  pushOverlay(): void;
  errorToast(description: string): unknown;
  startDurationTick(): void;
  stopDurationTick(): void;
  /** Frees the slot of a dictation made outside the application. */
  stopOutOfAppActivity(): Promise<void>;
  /** Ends the live in-app session, if any, without text. */
  closeLiveWithoutText(): Promise<void>;
}

/** What the physician reads of a failure: a host code's French text, never the system's words after it. */
export const messageOf = (error: unknown, fallback: string) => {
  if (hostErrorCode(error)) return hostErrorText(error, fallback);
  return error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : fallback;
};

export function createControllerContext(deps: ControllerDeps): ControllerContext {
  const status = () => dictationStatusStore.getState();
  const settings = () => deps.settings.getState();
  const run: DictationRun = {
    outOfApp: false,
    outOfAppActivityId: null,
    inAppDocumentId: null,
    startInFlight: null,
    recordingEpoch: 0,
    ownsRecording: false,
    injectionTarget: Promise.resolve(null),
  };
  let timer: ReturnType<typeof setInterval> | null = null;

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
  const stopDurationTick = () => {
    if (timer !== null) clearInterval(timer);
    timer = null;
  };

  return {
    deps,
    run,
    deepText: deps.deepText ?? NO_DEEP_TEXT,
    status,
    settings,
    sound(name) {
      if (settings().dictationSounds) deps.play(name);
    },
    overlayState,
    deliveredOverlayState: () => ({ ...overlayState(), status: "idle" }),
    pushOverlay: () => deps.overlay.push(overlayState()),
    errorToast: (description) => deps.toast({ variant: "destructive", title: "Erreur", description }),
    startDurationTick() {
      const startedAt = Date.now();
      stopDurationTick();
      timer = setInterval(() => status().setDuration(Math.floor((Date.now() - startedAt) / 1000)), DURATION_TICK_MS);
    },
    stopDurationTick,
    async stopOutOfAppActivity() {
      const id = run.outOfAppActivityId;
      run.outOfAppActivityId = null;
      if (!id) return;
      try {
        await deps.orchestrator.stop(id);
      } catch (error) {
        console.warn("[tolvek] libération de la dictée hors app KO", error);
      }
    },
    async closeLiveWithoutText() {
      try {
        const live = deps.orchestrator.getLiveInAppClassic();
        if (live?.mode === "assistant") await deps.delivery.deliverToLiveRewrite("", null);
        else await deps.delivery.commitLiveDictation("", null);
      } catch (error) {
        console.warn("[tolvek] clôture de la session in-app KO", error);
      }
    },
  };
}
