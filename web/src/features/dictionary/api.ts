// The backend's post-processing dictionary for voice dictation. There is no
// update call: a change is a creation followed by the deletion of the old entry.
import { apiFetch } from "@/shared/session";
import { correctionFromServer, termFromServer, type Correction, type CorrectionInput, type VocabularyTerm } from "./model";

const BASE = "/api/post-processing";
const CORRECTIONS = `${BASE}/corrections/voice_dictation`;
const VOCABULARY = `${BASE}/vocabulary/voice_dictation`;

const listOf = (answer: unknown, key: string): unknown[] => {
  const value = answer && typeof answer === "object" ? (answer as Record<string, unknown>)[key] : undefined;
  return Array.isArray(value) ? value : [];
};

export const correctionsApi = {
  async list(signal?: AbortSignal): Promise<Correction[]> {
    return listOf(await apiFetch(CORRECTIONS, { signal }), "corrections").map(correctionFromServer);
  },
  async create(input: CorrectionInput): Promise<Correction> {
    const body = {
      wrong_form: input.wrongForm,
      correct_form: input.correctForm,
      confirmed: input.confirmed ?? true,
      ...(input.source ? { source: input.source } : {}),
    };
    return correctionFromServer(await apiFetch(CORRECTIONS, { method: "POST", body }));
  },
  async delete(id: string): Promise<void> {
    await apiFetch(`${BASE}/corrections/id/${encodeURIComponent(id)}`, { method: "DELETE" });
  },
};

export const vocabularyApi = {
  async list(signal?: AbortSignal): Promise<VocabularyTerm[]> {
    return listOf(await apiFetch(VOCABULARY, { signal }), "terms").map(termFromServer);
  },
  async create(input: { term: string }): Promise<VocabularyTerm> {
    return termFromServer(await apiFetch(VOCABULARY, { method: "POST", body: { term: input.term } }));
  },
  async delete(id: string): Promise<void> {
    await apiFetch(`${BASE}/vocabulary/id/${encodeURIComponent(id)}`, { method: "DELETE" });
  },
};

export type CorrectionsApi = typeof correctionsApi;
export type VocabularyApi = typeof vocabularyApi;
