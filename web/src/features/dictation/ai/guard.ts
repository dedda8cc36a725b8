// The backend's output guard: an AI answer it judged unfit is refused with 422
// and a marker. A refusal is never retried or replaced by anything local.
import { isApiError } from "@/shared/session";

export const OUTPUT_REJECTED_MARKER = "TOLVEK_OUTPUT_REJECTED";

export class AssistantOutputRejectedError extends Error {
  readonly reason: string;
  readonly reference: string;

  constructor(reason = "unknown", reference = "unknown") {
    super(`Sortie du modèle refusée par le garde-fou (${reason}, réf. ${reference})`);
    this.name = "AssistantOutputRejectedError";
    this.reason = reason;
    this.reference = reference;
  }
}

export class EmptyObservationError extends Error {
  constructor() {
    super("Aucune observation générée. Réessayez dans un instant.");
    this.name = "EmptyObservationError";
  }
}

export function isAssistantOutputRejected(error: unknown): error is AssistantOutputRejectedError {
  return error instanceof AssistantOutputRejectedError;
}

const detailText = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

/** The refusal an error carries, or null: only a 422 whose text holds the marker counts. */
export function readGuardRefusal(error: unknown): AssistantOutputRejectedError | null {
  if (!isApiError(error) || error.status !== 422 || !error.message.includes(OUTPUT_REJECTED_MARKER)) return null;
  try {
    const details = (JSON.parse(error.message) as { details?: Record<string, unknown> } | null)?.details;
    return new AssistantOutputRejectedError(detailText(details?.reason), detailText(details?.reference));
  } catch {
    return new AssistantOutputRejectedError();
  }
}

/** A guard refusal becomes its own error; anything else passes as it was. */
export function asGuardRefusal(error: unknown): unknown {
  return readGuardRefusal(error) ?? error;
}
