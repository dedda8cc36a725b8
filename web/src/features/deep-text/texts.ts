// The overlay lines and toasts of every outcome of a voice edit.
import {
  aiFailureOverlayText,
  aiFailureToast,
  CLIPBOARD_NOT_RESTORED_TEXT,
  textLeftOnClipboard,
  type AiFailureKind,
  type EditInput,
} from "@/features/dictation";
import { truncatePreview } from "@/shared/lib";
import type { CaptureFailure } from "./capture";
import type { DeepTextResult } from "./run-edit";

export interface ToastText {
  title: string;
  description: string;
}

const plural = (count: number, word: string) => `${count} ${word}${count > 1 ? "s" : ""}`;

/** Edits proposed and confirmed but not written: skipped, beyond the preview, or not reached after an error. */
export function notAppliedCount(result: DeepTextResult): number {
  if (result.status !== "applied") return 0;
  return Math.max(0, result.notApplied ?? (result.report ? result.report.total - result.report.applied : 0));
}

const quotedEdit = (edit: EditInput | undefined) => {
  if (!edit) return "la dernière modification";
  const cut = (text: string) => truncatePreview(text, 60);
  if (edit.oldText === "") return `l’ajout « ${cut(edit.newText)} »`;
  if (edit.newText === "") return `la suppression de « ${cut(edit.oldText)} »`;
  return `« ${cut(edit.oldText)} » → « ${cut(edit.newText)} »`;
};

export function deepTextResultOverlayText(result: DeepTextResult): string {
  switch (result.status) {
    case "applied": {
      const missing = notAppliedCount(result);
      // A partial write is a failure to look at, never a plain tick.
      if (missing > 0) return `⚠ ${plural(result.applied, "modification")} · ${missing} non appliquée${missing > 1 ? "s" : ""}`;
      return `✓ ${plural(result.applied, "modification")}`;
    }
    case "uncertain":
      return "⚠ Résultat incertain — vérifiez le texte";
    case "target-changed":
      return "⚠ Application changée — rien écrit";
    case "nothing-applied":
      return "⚠ Aucune modification appliquée";
    case "no-edits":
      return "Rien à modifier";
    case "empty-instruction":
      return "Aucune instruction";
    case "cancelled":
      return "Modification annulée";
    case "failed":
      return aiFailureOverlayText((result.failureKind ?? "unknown") as AiFailureKind);
  }
}

/** The user's clipboard is not back after the edit's pastes. */
export const clipboardNotRestored = (result: DeepTextResult): boolean => result.report?.clipboardRestored === false;

/** What the pastes of an edit left on the clipboard, as the dictation's paste says it; empty when all is back. */
function clipboardText(result: DeepTextResult): string {
  const report = result.report;
  const delivery = report?.delivery;
  const left = result.status === "uncertain" && delivery && textLeftOnClipboard({ delivery, clipboardRestored: report.clipboardRestored });
  return [
    left ? "Le texte de cette modification est resté dans le presse-papiers." : null,
    clipboardNotRestored(result) ? CLIPBOARD_NOT_RESTORED_TEXT : null,
  ]
    .filter(Boolean)
    .join(" ");
}

/** The toast of an outcome, with what its pastes did to the clipboard. */
export function deepTextResultToast(result: DeepTextResult): ToastText | null {
  const toast = outcomeToast(result);
  const clipboard = clipboardText(result);
  if (clipboard === "") return toast;
  if (!toast) {
    const written = result.applied > 1 ? "Les modifications ont été écrites." : "La modification a été écrite.";
    return { title: "Presse-papiers non restauré", description: `${written} ${clipboard}` };
  }
  return { ...toast, description: `${toast.description} ${clipboard}` };
}

function outcomeToast(result: DeepTextResult): ToastText | null {
  switch (result.status) {
    case "applied": {
      const missing = notAppliedCount(result);
      if (missing === 0) return null;
      return {
        title: "Modification partielle",
        description: `${missing} modification${missing > 1 ? "s" : ""} sur ${result.report!.total} n’${missing > 1 ? "ont" : "a"} pas été appliquée${missing > 1 ? "s" : ""} : vérifiez le texte.`,
      };
    }
    case "uncertain": {
      const done =
        result.applied > 0
          ? ` ${plural(result.applied, "autre modification")} ${result.applied > 1 ? "ont" : "a"} été appliquée${result.applied > 1 ? "s" : ""}.`
          : "";
      return {
        title: "Modification à vérifier",
        description: `Tolvek n’a pas pu vérifier ${quotedEdit(result.uncertainEdit)} : elle a peut-être été écrite. Vérifiez le texte avant de la refaire.${done}`,
      };
    }
    case "cancelled":
      return null;
    case "target-changed":
      return {
        title: "Application changée",
        description:
          "Vous avez changé d’application depuis la capture : rien n’a été modifié. Replacez-vous dans le bon champ et réessayez.",
      };
    case "nothing-applied":
      return {
        title: "Aucune modification appliquée",
        description: "Le texte a peut-être changé depuis la capture, ou l’emplacement n’a pas été retrouvé.",
      };
    case "no-edits":
      return { title: "Rien à modifier", description: "L’instruction n’a produit aucune modification du texte." };
    case "empty-instruction":
      return { title: "Aucune instruction", description: "Dictez une consigne de modification (ex. « corrige les fautes »)." };
    case "failed":
      return aiFailureToast((result.failureKind ?? "unknown") as AiFailureKind);
  }
}

/** Outcomes shown as errors: destructive toast, error sound, error flash. A partial write is one. */
export function isDeepTextFailure(result: DeepTextResult): boolean {
  return (
    result.status === "failed" ||
    result.status === "uncertain" ||
    result.status === "nothing-applied" ||
    result.status === "target-changed" ||
    notAppliedCount(result) > 0
  );
}

export const CAPTURE_FAILURE_TEXTS: Readonly<Record<CaptureFailure, { overlay: string } & ToastText>> = {
  "unsupported-platform": {
    overlay: "⚠ Indisponible sur ce système",
    title: "Non disponible",
    description: "La modification vocale hors application n’est pas disponible sur ce système.",
  },
  "unreadable-field": {
    overlay: "⚠ Application non compatible — sélectionnez le texte",
    title: "Application non compatible",
    description:
      "Tolvek ne peut pas lire le texte de cette application. Sélectionnez le texte à corriger avant de dicter, ou copiez-le dans un champ compatible.",
  },
  "no-content": {
    overlay: "⚠ Placez le curseur dans le texte à corriger",
    title: "Aucun texte à modifier",
    description: "Placez le curseur dans le texte à corriger (ou sélectionnez-le), puis réessayez.",
  },
  "read-failed": {
    overlay: "⚠ Lecture impossible — réessayez",
    title: "Lecture impossible",
    description: "Tolvek n’a pas pu lire le texte de l’application active. Réessayez.",
  },
};

export const LOGIN_REQUIRED_TEXTS = {
  overlay: "⚠ Connectez-vous pour modifier un texte",
  title: "Connexion requise",
  description:
    "La modification vocale hors application nécessite un compte : connectez-vous dans Tolvek, puis réessayez. Le texte de l’application n’a pas été lu.",
};

export const EXPIRED_CAPTURE_TOAST: ToastText = {
  title: "Modification vocale expirée",
  description:
    "La modification vocale en attente a expiré : cette dictée a été traitée normalement. Relancez le raccourci de modification pour repartir d’une capture à jour.",
};
