import {
  AUTH_REFRESH_UNAVAILABLE,
  SESSION_EXPIRED_MESSAGE,
  formatApiErrorMessage,
  isApiError,
  isInvalidTokenMessage,
} from "@/shared/session";

export const DOCUMENT_TEXTS = {
  network: "Impossible de joindre le serveur Velkaro. Vérifiez votre connexion, puis réessayez. Aucun document n’a été enregistré.",
  sessionExpired: "Votre session a expiré. Reconnectez-vous, puis réessayez de créer le document.",
  createdWithoutId: "Création du document : identifiant manquant.",
  listFailed: "Impossible de charger les documents.",
} as const;

/** A failed fetch: the platform says so with a TypeError. */
export const isNetworkFailure = (error: unknown) => error instanceof TypeError;

/** The French text for a failed creation or load of a document. */
export function documentErrorMessage(error: unknown): string {
  if (isApiError(error)) {
    if (error.message === AUTH_REFRESH_UNAVAILABLE) return DOCUMENT_TEXTS.network;
    if (error.status === 401 || error.status === 403) return DOCUMENT_TEXTS.sessionExpired;
    if (error.status >= 500) return DOCUMENT_TEXTS.network;
  }
  if (isNetworkFailure(error)) return DOCUMENT_TEXTS.network;
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  if (/fetch|network|réseau/i.test(message)) return DOCUMENT_TEXTS.network;
  if (isInvalidTokenMessage(message) || /session expirée/i.test(message)) return DOCUMENT_TEXTS.sessionExpired;
  if (message.trim() !== "") {
    const formatted = formatApiErrorMessage(message);
    return formatted === SESSION_EXPIRED_MESSAGE ? DOCUMENT_TEXTS.sessionExpired : formatted;
  }
  return DOCUMENT_TEXTS.network;
}
