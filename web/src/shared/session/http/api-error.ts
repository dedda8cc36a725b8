/** A backend answer outside 200–299, or a failure the client itself decided on. */
export class ApiError extends Error {
  readonly status: number;

  constructor(status: number, message: string) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

export const AUTH_REFRESH_UNAVAILABLE = "AUTH_REFRESH_UNAVAILABLE";
export const SESSION_EXPIRED_MESSAGE = "Session expirée";
export const ANONYMOUS_SESSION_EXPIRED_MESSAGE = "Session anonyme expirée";

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}

const INVALID_TOKEN_PATTERNS = [/INVALID_TOKEN/i, /token manquant ou invalide/i];

export function isInvalidTokenMessage(text: string | null | undefined): boolean {
  if (!text) return false;
  return INVALID_TOKEN_PATTERNS.some((pattern) => pattern.test(text));
}
