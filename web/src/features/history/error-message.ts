import { AUTH_REFRESH_UNAVAILABLE, isApiError } from "@/shared/session";

// What the history screens say when the backend refuses or cannot be reached.

export const HISTORY_UNAVAILABLE = "Le service est momentanément indisponible. Réessayez dans un instant.";
export const HISTORY_SESSION_INVALID = "Votre session n’est plus valable. Reconnectez-vous.";
export const HISTORY_NETWORK_FAILED = "Connexion impossible. Vérifiez votre réseau puis réessayez.";

const INVALID_TOKEN = /invalid[\s_-]*token/i;

/** fetch rejects with a TypeError when the request never got an answer. */
const isNetworkFailure = (error: unknown) => error instanceof TypeError || (error instanceof Error && error.name === "NetworkError");

export function historyErrorMessage(error: unknown, fallback: string, unavailable: string = HISTORY_UNAVAILABLE): string {
  if (isApiError(error)) {
    if (error.message === AUTH_REFRESH_UNAVAILABLE || error.status === 503) return unavailable;
    if (error.status === 401 || error.status === 403 || INVALID_TOKEN.test(error.message)) return HISTORY_SESSION_INVALID;
    if (error.status >= 500) return unavailable;
    return fallback;
  }
  if (isNetworkFailure(error)) return HISTORY_NETWORK_FAILED;
  return fallback;
}
