import { SESSION_EXPIRED_MESSAGE, isApiError, isInvalidTokenMessage } from "./api-error";

const looksLikeJson = (text: string) => text.startsWith("{") || text.startsWith("[");

/** The French message shown to the user for a backend error body. */
export function formatApiErrorMessage(text: string | null | undefined, status?: number): string {
  const fallback = status !== undefined ? `Erreur ${status}` : "Erreur inattendue";
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return fallback;
  if (isInvalidTokenMessage(trimmed) || /session expirée/i.test(trimmed)) return SESSION_EXPIRED_MESSAGE;
  if (!looksLikeJson(trimmed)) return trimmed;

  let parsed: unknown;
  try {
    parsed = JSON.parse(trimmed);
  } catch {
    return fallback;
  }
  if (typeof parsed !== "object" || parsed === null) return fallback;
  const fields = parsed as Record<string, unknown>;
  const message = fields.message ?? fields.detail ?? fields.error_description;
  if (typeof message !== "string") return fallback;
  const inner = message.trim();
  if (inner === "" || looksLikeJson(inner)) return fallback;
  return isInvalidTokenMessage(inner) ? SESSION_EXPIRED_MESSAGE : inner;
}

/** The text shown for a failure: a backend error as its French message, never its raw body; else the error's own text or the fallback. */
export function errorTextForUser(error: unknown, fallback: string): string {
  if (isApiError(error)) return formatApiErrorMessage(error.message, error.status);
  return error instanceof Error && error.message ? error.message : fallback;
}
