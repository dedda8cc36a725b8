// What the user is told when a dictation was delivered but its post-processing
// or its save went wrong.

export type DictationWarning = "assistant-empty" | "assistant-failed" | "assistant-rejected" | "persist-failed" | "persist-missing";

export function dictationWarningToast(
  warning: DictationWarning | string | null | undefined,
  { canRetry }: { canRetry: boolean },
): { title: string; description: string } | null {
  switch (warning) {
    case "assistant-empty":
      return {
        title: "Assistant : réponse vide",
        description: "La reformulation IA n’a rien produit : le texte brut a été conservé.",
      };
    case "assistant-failed":
      return {
        title: "Mise en forme IA indisponible",
        description: canRetry
          ? "Texte brut conservé. Utilisez « Relancer » pour refaire la mise en forme."
          : "Texte brut conservé. Ouvrez un document puis redictez pour refaire la mise en forme.",
      };
    case "assistant-rejected":
      return {
        title: "Réponse IA bloquée",
        description:
          "La réponse de l’IA a été jugée non conforme et bloquée : rien n’a été inséré dans votre document. Reformulez votre instruction et redictez.",
      };
    case "persist-failed":
      return {
        title: "Sauvegarde différée",
        description: "La dictée est affichée mais sa sauvegarde serveur a échoué. Vérifiez votre connexion.",
      };
    case "persist-missing":
      return {
        title: "Mode Assistant non enregistré",
        description:
          "La dictée est affichée mais n’a pas pu être classée en mode Assistant IA dans l’historique (enregistrement serveur introuvable). Vérifiez votre connexion et redictez si besoin.",
      };
    default:
      return null;
  }
}
