// The voice-edit session seen from the dictation controller: the hooks it
// calls at the start and the stop of a dictation made outside the application.
import type { DeepTextHooks, EditInput } from "@/features/dictation";
import type { DeepTextCapture } from "./capture";
import { CONFIRM_TIMEOUT_MS, confirmEditsWithPreview, listenConfirmBus, type ConfirmHooks } from "./confirm";
import { isEditInstruction } from "./instruction";
import { buildEditPreview, summarizeEdits } from "./preview";
import type { ConfirmEdits } from "./run-edit";
import type { DeepTextSession } from "./session";

export interface PreviewConfirmDeps {
  showPreview(summary: string, items: ReturnType<typeof buildEditPreview>): Promise<void>;
  hidePreview(): Promise<void>;
  armKeys: ConfirmHooks["armKeys"];
  armVoice?: ConfirmHooks["armVoice"];
}

/** The confirmation through the overlay preview: keys, voice, SpeechMike buttons, 15 s. */
export function previewConfirmation(deps: PreviewConfirmDeps): ConfirmEdits {
  return (edits, { windowText, placements }) =>
    confirmEditsWithPreview(edits, {
      summarize: summarizeEdits,
      showPreview: (summary) => deps.showPreview(summary, buildEditPreview(edits, windowText, placements)),
      hidePreview: deps.hidePreview,
      armKeys: deps.armKeys,
      ...(deps.armVoice ? { armVoice: deps.armVoice } : {}),
      armBus: listenConfirmBus,
      timeoutMs: CONFIRM_TIMEOUT_MS,
    });
}

export interface ControllerHooksDeps {
  session: DeepTextSession;
  /** The confirmation of the current settings, or none to write at once. */
  confirmation(): ConfirmEdits | undefined;
  /** Writes the modification into the dictation's history record; the voice edit does not wait for it. */
  recordInHistory(instruction: string, edits: EditInput[]): Promise<void>;
  watchInjected?(text: string): void;
}

export function createControllerDeepTextHooks(deps: ControllerHooksDeps): DeepTextHooks {
  const { session } = deps;
  let taken: DeepTextCapture | null = null;
  return {
    takeCaptureState() {
      const state = session.takeActiveCapture();
      taken = state.kind === "active" ? state.captured : null;
      if (state.kind === "expired") session.notifyExpiredCapture();
      return state.kind === "active" ? { kind: "active", text: state.captured.context.window } : state;
    },
    preCapture: () => void session.prefetchCapture(),
    abort() {
      taken = null;
      session.abort();
    },
    isEditInstruction,
    async finish(instruction) {
      const capture = taken ?? (await session.resolveCapture(instruction));
      taken = null;
      if (!capture) return null;
      const result = await session.finish(capture, instruction, deps.confirmation());
      // The edit is settled and the user told: the dictation ends here, so
      // that the next one may start at once. Its history record is written
      // behind it, asked for now, while the record is still this dictation's.
      if (result.status === "applied" && result.edits && result.edits.length > 0)
        void deps
          .recordInHistory(instruction, result.edits)
          .catch((error: unknown) => console.warn("[tolvek:deep-text] modification non inscrite dans l’historique", error));
      return { outcome: result.status, ...(result.edits ? { edits: result.edits } : {}) };
    },
    watchInjected: (text) => deps.watchInjected?.(text),
  };
}
