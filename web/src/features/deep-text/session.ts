// The voice-edit session the dictation controller drives: the capture taken
// when an assistant dictation starts outside the application (reused when the
// instruction turns out to be an edit), the guarded capture, and the end of a
// cycle with its toast, sound and overlay line.
import { useMemo } from "react";
import type { EditInput } from "@/features/dictation";
import type { OverlayState } from "@/features/overlay";
import type { ToastOptions } from "@/shared/ui";
import { captureDeepTextContext, isCaptureExpired, type CaptureResult, type DeepTextCapture } from "./capture";
import { recordDeepTextIssue } from "./diagnostics-store";
import { runDeepTextEdit, type ConfirmEdits, type DeepTextResult, type RunEditOptions } from "./run-edit";
import {
  CAPTURE_FAILURE_TEXTS,
  clipboardNotRestored,
  EXPIRED_CAPTURE_TOAST,
  LOGIN_REQUIRED_TEXTS,
  deepTextResultOverlayText,
  deepTextResultToast,
  isDeepTextFailure,
} from "./texts";

const TAG = "[tolvek:deep-text]";

export interface DeepTextSessionDeps {
  isSignedIn(): boolean;
  toast(options: ToastOptions): unknown;
  play(sound: "delivered" | "error"): void;
  flashNotice(state: OverlayState, message: string): Promise<void>;
  flashError(state: OverlayState, message: string): Promise<void>;
  /** Puts a dictation that was taken for an instruction into the field after all. */
  insertDictation(text: string): Promise<void>;
  capture?: () => Promise<CaptureResult>;
  run?: (capture: DeepTextCapture, instruction: string, options: RunEditOptions) => Promise<DeepTextResult>;
  learn?: (applied: EditInput[]) => void;
  now?: () => number;
}

interface Slot {
  captured: DeepTextCapture;
  at: number;
}

export type TakenCapture = { kind: "none" } | { kind: "expired" } | { kind: "active"; captured: DeepTextCapture };

export interface DeepTextSession {
  hasActiveCapture(): boolean;
  takeActiveCapture(): TakenCapture;
  abort(): void;
  /** With `dictation`, a failed capture offers to insert that text instead. */
  captureNow(dictation?: string): Promise<DeepTextCapture | null>;
  prefetchCapture(): Promise<void>;
  resolveCapture(dictation?: string): Promise<DeepTextCapture | null>;
  notifyExpiredCapture(): void;
  finish(capture: DeepTextCapture, instruction: string, confirm?: ConfirmEdits): Promise<DeepTextResult>;
}

export function createDeepTextSession(getOverlayState: () => OverlayState, deps: DeepTextSessionDeps): DeepTextSession {
  const now = deps.now ?? Date.now;
  const capture = deps.capture ?? captureDeepTextContext;
  const run = deps.run ?? runDeepTextEdit;
  let active: Slot | null = null;
  let preCapture: Slot | null = null;
  let preCaptureGeneration = 0;
  const fresh = (slot: Slot | null): slot is Slot => slot !== null && !isCaptureExpired(slot.at, now());
  const idleState = (): OverlayState => ({ ...getOverlayState(), status: "idle" });

  const insertAction = (dictation: string | undefined) =>
    dictation && dictation.trim() !== ""
      ? { action: { label: "Insérer la dictée", onClick: () => void deps.insertDictation(dictation) } }
      : {};

  async function guardedCapture(dictation?: string): Promise<DeepTextCapture | null> {
    if (!deps.isSignedIn()) {
      recordDeepTextIssue("start-refused:unauthenticated");
      deps.play("error");
      deps.toast({ variant: "destructive", title: LOGIN_REQUIRED_TEXTS.title, description: LOGIN_REQUIRED_TEXTS.description });
      await deps
        .flashError(idleState(), LOGIN_REQUIRED_TEXTS.overlay)
        .catch((error: unknown) => console.warn(`${TAG} flash « connexion requise » KO`, error));
      return null;
    }
    const result = await capture();
    if (result.ok) return result.captured;
    const texts = CAPTURE_FAILURE_TEXTS[result.failure];
    recordDeepTextIssue(`capture:${result.failure}`);
    deps.play("error");
    deps.toast({ variant: "destructive", title: texts.title, description: texts.description, ...insertAction(dictation) });
    await deps.flashError(idleState(), texts.overlay).catch((error: unknown) => console.warn(`${TAG} flash échec de capture KO`, error));
    return null;
  }

  const session: DeepTextSession = {
    hasActiveCapture: () => fresh(active),
    takeActiveCapture() {
      const slot = active;
      active = null;
      if (!slot) return { kind: "none" };
      return isCaptureExpired(slot.at, now()) ? { kind: "expired" } : { kind: "active", captured: slot.captured };
    },
    abort() {
      active = null;
      preCapture = null;
      preCaptureGeneration += 1;
    },
    async captureNow(dictation) {
      preCapture = null;
      preCaptureGeneration += 1;
      return guardedCapture(dictation);
    },
    async prefetchCapture() {
      preCapture = null;
      const generation = ++preCaptureGeneration;
      if (!deps.isSignedIn()) return;
      try {
        const result = await capture();
        // An abort or a newer capture while the host read makes this one stale.
        if (generation !== preCaptureGeneration) return;
        if (result.ok) {
          preCapture = { captured: result.captured, at: now() };
          console.info("[tolvek] pré-capture DeepText OK (focus au démarrage)");
        }
      } catch (error) {
        console.warn(`${TAG} pré-capture KO`, error);
      }
    },
    async resolveCapture(dictation) {
      const slot = preCapture;
      preCapture = null;
      if (fresh(slot)) {
        console.info("[tolvek] intention de modification → pré-capture réutilisée");
        return slot.captured;
      }
      return session.captureNow(dictation);
    },
    notifyExpiredCapture() {
      recordDeepTextIssue("capture:expired");
      deps.toast({ title: EXPIRED_CAPTURE_TOAST.title, description: EXPIRED_CAPTURE_TOAST.description });
    },
    async finish(captured, instruction, confirm) {
      const started = now();
      const result = await run(captured, instruction, { ...(confirm ? { confirm } : {}), ...(deps.learn ? { learn: deps.learn } : {}) });
      recordDeepTextIssue(result.status === "failed" ? `failed:${result.failureKind ?? "unknown"}` : result.status, now() - started);
      const failure = isDeepTextFailure(result);
      const toast = deepTextResultToast(result);
      // A dictation taken for an instruction that changed nothing is not lost.
      const offerInsert = result.status === "no-edits" || result.status === "cancelled";
      const action = offerInsert ? insertAction(instruction) : {};
      if (toast) deps.toast({ ...(failure || clipboardNotRestored(result) ? { variant: "destructive" } : {}), ...toast, ...action });
      else if (offerInsert)
        deps.toast({ title: "Modification annulée", description: "Le texte de l’application n’a pas été modifié.", ...action });
      if (result.status === "applied" && !failure) deps.play("delivered");
      else if (failure) deps.play("error");
      const state = getOverlayState();
      if (state.status === "idle") {
        const line = deepTextResultOverlayText(result);
        await (failure ? deps.flashError(state, line) : deps.flashNotice(state, line)).catch((error: unknown) =>
          console.warn(`${TAG} flash de bilan KO`, error),
        );
      }
      return result;
    },
  };
  return session;
}

export function useDeepTextSession(getOverlayState: () => OverlayState, deps: DeepTextSessionDeps): DeepTextSession {
  // eslint-disable-next-line react-hooks/exhaustive-deps -- one session for the life of the page
  return useMemo(() => createDeepTextSession(getOverlayState, deps), []);
}
