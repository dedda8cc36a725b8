// What the physician is told when the host's paste did not end cleanly: the
// application did not take the text, the paste could not be seen, or the
// previous clipboard could not be put back.
import type { ToastOptions } from "@/shared/ui";
import type { InjectionReport } from "../injection/text-injector";

export const PASTE_YOURSELF_OVERLAY_TEXT = "⚠ Collez avec Ctrl+V — texte dans le presse-papiers";
export const UNCONFIRMED_OVERLAY_TEXT = "⚠ Collage non vérifié";
export const CLIPBOARD_NOT_RESTORED_TEXT = "Le contenu précédent de votre presse-papiers n’a pas pu être remis.";

export interface PasteNotice {
  title: string;
  description: string;
  /** A flash for the overlay in place of "↓ Inséré"; absent when the text is known to be there. */
  overlay?: string;
}

/** Where else the text is kept, for a message. */
function keptIn(recorded: boolean): string {
  return recorded ? " Il est aussi conservé dans l’historique." : "";
}

/** Null when the text is at the caret and the clipboard is back, else what to tell. */
export function pasteNotice(report: InjectionReport, { recorded }: { recorded: boolean }): PasteNotice | null {
  switch (report.delivery) {
    case "left-on-clipboard":
      return {
        title: "Collez avec Ctrl+V",
        description: `L’application n’a pas pris le texte à temps : il est resté dans le presse-papiers à la place de son contenu précédent. S’il n’apparaît pas, collez-le avec Ctrl+V.${keptIn(recorded)}`,
        overlay: PASTE_YOURSELF_OVERLAY_TEXT,
      };
    case "unconfirmed": {
      const where = report.clipboardRestored
        ? keptIn(recorded)
        : ` Le texte est dans le presse-papiers : s’il manque, collez-le avec Ctrl+V.${keptIn(recorded)} ${CLIPBOARD_NOT_RESTORED_TEXT}`;
      return {
        title: "Collage non vérifié",
        description: `Un autre programme a pris le presse-papiers pendant le collage : Tolvek ne peut pas vérifier que le texte a été inséré.${where}`,
        overlay: UNCONFIRMED_OVERLAY_TEXT,
      };
    }
    case "pasted":
    case "typed":
    case "copied":
      if (report.clipboardRestored || report.delivery === "copied") return null;
      return { title: "Presse-papiers non restauré", description: `Le texte a été inséré. ${CLIPBOARD_NOT_RESTORED_TEXT}` };
  }
}

/** The pasted text stands on the clipboard in place of the user's content. */
export function textLeftOnClipboard(report: InjectionReport): boolean {
  return report.delivery === "left-on-clipboard" || (report.delivery === "unconfirmed" && !report.clipboardRestored);
}

/** Where a paste's notice is shown. */
export interface PasteTelling {
  toast(options: ToastOptions): unknown;
  /** The overlay's flash in place of "↓ Inséré". */
  flash(message: string): void;
}

/** Tells what the host says of a paste; answers whether the text is known to be at the caret. */
export function tellPasteOutcome(report: InjectionReport, kept: { recorded: boolean }, tell: PasteTelling): boolean {
  const notice = pasteNotice(report, kept);
  if (notice) tell.toast({ variant: "destructive", title: notice.title, description: notice.description });
  if (!notice?.overlay) return true;
  tell.flash(notice.overlay);
  return false;
}
