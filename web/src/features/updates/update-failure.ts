// What the updates pane says when a step fails. The host's other failures
// end in a library's own words (an address that does not resolve, a TLS
// error), in English: only a refused file's reason, which the host writes in
// French after its fixed lead, is shown as it comes.
export type UpdateStep = "check" | "install";

const REFUSED_LEAD = "Mise à jour refusée : ";

export const UPDATE_STEP_TITLES: Record<UpdateStep, string> = {
  check: "Impossible de vérifier les mises à jour",
  install: "Impossible d’installer la mise à jour",
};

const STEP_TEXTS: Record<UpdateStep, string> = {
  check: "La recherche d’une version plus récente n’a pas abouti (serveur des mises à jour injoignable ou réponse invalide).",
  install: "Le téléchargement ou l’installation de la mise à jour n’a pas abouti.",
};

export function updateFailureText(error: unknown, step: UpdateStep): string {
  const message = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return message.startsWith(REFUSED_LEAD) ? message : STEP_TEXTS[step];
}
