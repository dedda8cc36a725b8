// A text pasted at the caret that no dictation of this window's controller
// holds: a phone's dictation, or a dictation the physician asks to insert
// after all. The physician is told what the dictation's delivery would tell.
import { hostErrorText } from "@/shared/shell";
import { InjectionTargetLostError, type TextInjector } from "../injection/text-injector";
import { copyWhenNothingKept, keptTextMessage, notInsertedOverlayText, notPastedMessage } from "./deliver-dictation";
import { tellPasteOutcome, type PasteTelling } from "./paste-outcome";

export const PASTE_FAILED_TEXT = "Le texte n’a pas pu être collé.";

/**
 * Pastes the text and says only what happened. A refused paste leaves the
 * text on the clipboard, since nothing else keeps it. Answers whether the
 * text is known to be at the caret; never throws.
 */
export async function pasteAndTell(injector: Pick<TextInjector, "inject" | "copy">, text: string, tell: PasteTelling): Promise<boolean> {
  try {
    return tellPasteOutcome(await injector.inject(text), { recorded: false }, tell);
  } catch (error) {
    console.warn("[tolvek] collage KO", error);
    const kept = { archived: false, recorded: false, copied: await copyWhenNothingKept(injector, text, false) };
    const description =
      error instanceof InjectionTargetLostError
        ? keptTextMessage(error.reason, kept)
        : notPastedMessage(hostErrorText(error, PASTE_FAILED_TEXT), kept);
    tell.toast({ variant: "destructive", title: "Texte non inséré", description });
    tell.flash(notInsertedOverlayText(kept));
    return false;
  }
}
