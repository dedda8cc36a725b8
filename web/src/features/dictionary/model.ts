// The user's dictionary as the backend keeps it: corrections (a spelling the
// recognition gets wrong and the one wanted) and vocabulary terms.
import { historyErrorMessage } from "@/features/history";

export interface Correction {
  id: string;
  wrongForm: string;
  correctForm: string;
  occurrences: number;
  status: string;
  createdAt: string;
  updatedAt: string;
  source?: "auto" | "manual";
}

export interface VocabularyTerm {
  id: string;
  term: string;
  createdAt: string;
  updatedAt: string;
}

export interface CorrectionInput {
  wrongForm: string;
  correctForm: string;
  confirmed?: boolean;
  source?: "auto" | "manual";
}

const fields = (value: unknown): Record<string, unknown> =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const text = (value: unknown) => (typeof value === "string" ? value : typeof value === "number" ? String(value) : "");

export function correctionFromServer(value: unknown): Correction {
  const record = fields(value);
  const source = record.source;
  return {
    id: text(record.id),
    wrongForm: text(record.wrong_form),
    correctForm: text(record.correct_form),
    occurrences: typeof record.occurrences === "number" && Number.isFinite(record.occurrences) ? record.occurrences : 0,
    status: text(record.status),
    createdAt: text(record.created_at),
    updatedAt: text(record.updated_at),
    ...(source === "auto" || source === "manual" ? { source } : {}),
  };
}

export function termFromServer(value: unknown): VocabularyTerm {
  const record = fields(value);
  return { id: text(record.id), term: text(record.term), createdAt: text(record.created_at), updatedAt: text(record.updated_at) };
}

export const DICTIONARY_UNAVAILABLE = "Le dictionnaire est momentanément indisponible. Réessayez dans un instant.";

export function dictionaryErrorMessage(error: unknown, fallback: string): string {
  return historyErrorMessage(error, fallback, DICTIONARY_UNAVAILABLE);
}
