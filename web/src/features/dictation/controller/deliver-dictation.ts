// Where the text of a finished dictation goes: post-processed, then into the
// live in-app session or the document that started it, or, for a dictation
// made outside the application, archived and put at the caret of the other
// application (or on the clipboard).
import { dictationWarningToast } from "../ai/warnings";
import { InjectionTargetLostError, type InjectionReport, type TextInjector } from "../injection/text-injector";
import type { DictationMode } from "@/shared/model";
import { dictationSessionStore } from "../stores/dictation-session-store";
import type { ControllerContext } from "./controller-context";
import { getActiveDocumentTarget } from "./document-target";
import { tellPasteOutcome } from "./paste-outcome";
import { dictationStatusStore } from "./status-store";

export const REJECTED_OVERLAY_TEXT = "⚠ Réponse IA bloquée — rien inséré";
const WARNING_OVERLAY_TEXT: Partial<Record<string, string>> = {
  "assistant-rejected": REJECTED_OVERLAY_TEXT,
  "persist-failed": "⚠ Sauvegarde historique échouée",
  "persist-missing": "⚠ Mode Assistant non enregistré",
};

export const INCOMPLETE_OVERLAY_TEXT = "⚠ Transcription incomplète — la fin peut manquer";
export const INCOMPLETE_TRANSCRIPT_TEXT =
  "Le serveur n’a transcrit qu’une partie de la dictée : relisez la fin, elle peut manquer. L’enregistrement est conservé : relancez la transcription depuis l’historique.";
export const NOT_INSERTED_OVERLAY_TEXT = "⚠ Texte non inséré — conservé dans l’historique";
export const NOT_INSERTED_COPIED_OVERLAY_TEXT = "⚠ Texte non inséré — collez avec Ctrl+V";
export const NOT_INSERTED_LOST_OVERLAY_TEXT = "⚠ Texte non inséré — non conservé";

export function notInsertedOverlayText({ archived, recorded, copied }: { archived: boolean; recorded: boolean; copied: boolean }): string {
  if (recorded) return NOT_INSERTED_OVERLAY_TEXT;
  if (archived) return "⚠ Texte non inséré — conservé dans un document";
  return copied ? NOT_INSERTED_COPIED_OVERLAY_TEXT : NOT_INSERTED_LOST_OVERLAY_TEXT;
}

/** Where a text that was not pasted can be found, for the physician. */
export function keptTextMessage(
  reason: "moved" | "own",
  { archived, recorded, copied = false }: { archived: boolean; recorded: boolean; copied?: boolean },
): string {
  const why =
    reason === "own"
      ? "Une fenêtre de Tolvek avait le focus : rien n’a été collé."
      : "La fenêtre de la dictée n’a plus le focus : rien n’a été collé.";
  return notPastedMessage(why, { archived, recorded, copied });
}

/** Why nothing was pasted, then where the text is. */
export function notPastedMessage(
  why: string,
  { archived, recorded, copied }: { archived: boolean; recorded: boolean; copied: boolean },
): string {
  const places = [recorded ? "dans l’historique" : null, archived ? "dans un document « Sans titre »" : null].filter(Boolean);
  if (places.length > 0) return `${why} Le texte est ${places.join(" et ")}.`;
  if (copied) return `${why} Le texte est dans le presse-papiers : collez-le avec Ctrl+V là où il doit aller.`;
  return `${why} Le texte n’a pas pu être conservé.`;
}

/** With neither a history record nor a document to hold it, the text stays on the clipboard; answers whether it is there. */
export async function copyWhenNothingKept(injector: Pick<TextInjector, "copy">, text: string, kept: boolean): Promise<boolean> {
  if (kept) return false;
  try {
    await injector.copy(text);
    return true;
  } catch (error) {
    console.warn("[tolvek] texte non inséré : copie au presse-papiers impossible", error);
    return false;
  }
}

/** Pastes into the window noted at the stop; answers why nothing was sent, or what the host says of the paste. */
async function injectIntoNotedWindow(
  ctx: ControllerContext,
  text: string,
): Promise<{ lost: "moved" | "own" } | { report: InjectionReport }> {
  const target = await ctx.run.injectionTarget;
  if (target?.own) return { lost: "own" };
  try {
    return { report: await ctx.deps.injector.inject(text, target) };
  } catch (error) {
    if (error instanceof InjectionTargetLostError) return { lost: error.reason };
    throw error;
  }
}

/** Answers whether the overlay shows a flash of its own, which the final overlay state must not cover. */
export async function deliverDictation(ctx: ControllerContext, text: string, effectiveMode: DictationMode): Promise<boolean> {
  const { deps, run, sound } = ctx;
  const recordId = deps.streams.lastRecordId();
  const live = deps.orchestrator.getLiveInAppClassic();
  const liveAssistant = !run.outOfApp && live?.mode === "assistant";
  if (liveAssistant || effectiveMode === "assistant") dictationSessionStore.getState().setStage("structuring");
  // A cut transcription is delivered as far as it goes, never as the whole
  // text: the overlay, a toast and its history record say so.
  const incomplete = deps.streams.lastTranscriptIncomplete();
  const result = await deps.postProcessDictation({ recordId, mode: effectiveMode, rawText: text, incomplete });
  const rejected = result.warning === "assistant-rejected";
  const atCaretWanted = run.outOfApp && deps.caretInjection();
  // The paste goes out before anything else the page does with the text, and
  // the lists that show the new record are redrawn once it is over: the
  // physician waits for the text, not for the archive, the toasts or the
  // history's players.
  const pasting = atCaretWanted && result.delta ? injectIntoNotedWindow(ctx, result.delta) : null;
  const processed = () => {
    dictationSessionStore.getState().setStage("done");
    dictationStatusStore.getState().bumpHistoryVersion();
  };
  if (pasting) void pasting.then(processed, processed);
  else processed();
  // The archive is written while the text is delivered: the physician waits
  // for the text, not for its copy in the documents.
  const archived: Promise<boolean> =
    run.outOfApp && !rejected
      ? deps.archive({ text: (result.document || result.delta || text).trim(), recordId, mode: effectiveMode }).then(
          (document) => document != null,
          (error: unknown) => {
            console.warn("[tolvek] archivage document hors-app échoué", error);
            return false;
          },
        )
      : Promise.resolve(false);
  const target = getActiveDocumentTarget();
  const warningToast = dictationWarningToast(result.warning, { canRetry: !run.outOfApp && !!target });
  if (warningToast) {
    const retry = result.warning === "assistant-failed" && !run.outOfApp && target;
    deps.toast({
      variant: "destructive",
      ...warningToast,
      ...(retry
        ? { action: { label: "Relancer", onClick: () => void deps.delivery.retryStructuring(text, result.recordId ?? recordId) } }
        : {}),
    });
  }
  if (incomplete) {
    deps.toast({ variant: "destructive", title: "Transcription incomplète", description: INCOMPLETE_TRANSCRIPT_TEXT });
  }
  let flashed = false;
  const flash = (result.warning ? WARNING_OVERLAY_TEXT[result.warning] : undefined) ?? (incomplete ? INCOMPLETE_OVERLAY_TEXT : undefined);
  if (flash) {
    deps.overlay.flashError(ctx.deliveredOverlayState(), flash);
    flashed = true;
  }

  const deliveredRecordId = result.recordId ?? recordId;
  let delivered: boolean;
  if (!run.outOfApp) {
    // The page that started this dictation is gone: its text is kept in the
    // history, never sent to whatever now has the focus.
    const startedTarget = run.inAppDocumentId;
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
  if (atCaretWanted) {
    if (pasting && result.delta) {
      const outcome = await pasting;
      if ("lost" in outcome) {
        const kept = { archived: await archived, recorded: deliveredRecordId !== null };
        const copied = await copyWhenNothingKept(deps.injector, result.delta, kept.archived || kept.recorded);
        const description = keptTextMessage(outcome.lost, { ...kept, copied });
        deps.toast({ variant: "destructive", title: "Texte non inséré", description });
        deps.overlay.flashError(ctx.deliveredOverlayState(), notInsertedOverlayText({ ...kept, copied }));
        return true;
      }
      const atCaret = tellPasteOutcome(
        outcome.report,
        { recorded: deliveredRecordId !== null },
        { toast: deps.toast, flash: (message) => deps.overlay.flashError(ctx.deliveredOverlayState(), message) },
      );
      if (!atCaret) {
        // Nothing says the text is at the caret: no "↓ Inséré", no sound of a delivery.
        await archived;
        return true;
      }
      injected = true;
      ctx.deepText.watchInjected(result.delta);
      if (!flashed) {
        const notice = {
          message: "↓ Inséré",
          ...(effectiveMode === "assistant" ? { detail: "Pour modifier : « corrige… », « modifie… »" } : {}),
        };
        await deps.overlay
          .flashDelivery(ctx.deliveredOverlayState(), notice)
          .catch((error: unknown) => console.warn("[tolvek] bilan overlay de livraison hors app KO", error));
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
