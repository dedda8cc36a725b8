// The two lists of the dictionary page, kept in step with the backend. An
// edit is a creation then the deletion of the old entry: the backend keeps
// one entry per wrong form or term, so the new one may be the old one.
import { useCallback, useEffect, useRef, useState } from "react";
import { correctionsApi, vocabularyApi } from "./api";
import { dictionaryErrorMessage, type Correction, type CorrectionInput, type VocabularyTerm } from "./model";

export const CORRECTIONS_LOAD_FAILED = "Échec du chargement des corrections";
export const VOCABULARY_LOAD_FAILED = "Échec du chargement du vocabulaire";

interface ListApi<T, I> {
  list(signal?: AbortSignal): Promise<T[]>;
  create(input: I): Promise<T>;
  delete(id: string): Promise<void>;
}

export interface DictionaryList<T, I> {
  items: T[];
  loading: boolean;
  error: string | null;
  reload(): void;
  create(input: I): Promise<T>;
  update(id: string, input: I): Promise<T>;
  remove(id: string): Promise<void>;
}

export function useDictionaryList<T extends { id: string }, I>(api: ListApi<T, I>, loadFailed: string): DictionaryList<T, I> {
  const [items, setItems] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [generation, setGeneration] = useState(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const controller = new AbortController();
    setLoading(true);
    setError(null);
    api.list(controller.signal).then(
      (listed) => {
        if (controller.signal.aborted) return;
        setItems(listed);
        setLoading(false);
      },
      (failure: unknown) => {
        if (controller.signal.aborted) return;
        setError(dictionaryErrorMessage(failure, loadFailed));
        setLoading(false);
      },
    );
    return () => {
      controller.abort();
      mounted.current = false;
    };
  }, [api, loadFailed, generation]);

  const reload = useCallback(() => setGeneration((value) => value + 1), []);

  const create = useCallback(
    async (input: I) => {
      const made = await api.create(input);
      setItems((current) =>
        current.some((item) => item.id === made.id) ? current.map((item) => (item.id === made.id ? made : item)) : [...current, made],
      );
      return made;
    },
    [api],
  );

  const update = useCallback(
    async (id: string, input: I) => {
      const made = await api.create(input);
      let oldKept = false;
      if (made.id !== id) {
        try {
          await api.delete(id);
        } catch {
          // The old entry is still on the backend: it stays listed.
          oldKept = true;
        }
      }
      setItems((current) => [...current.filter((item) => item.id !== made.id && (oldKept || item.id !== id)), made]);
      if (oldKept) throw new OldEntryKeptError();
      return made;
    },
    [api],
  );

  const remove = useCallback(
    async (id: string) => {
      await api.delete(id);
      setItems((current) => current.filter((item) => item.id !== id));
    },
    [api],
  );

  return { items, loading, error, reload, create, update, remove };
}

/** The new entry was made but the old one could not be deleted: both stay. */
export class OldEntryKeptError extends Error {
  constructor() {
    super("L’ancienne entrée n’a pas pu être supprimée : elle reste dans le dictionnaire.");
    this.name = "OldEntryKeptError";
  }
}

export function useCorrections() {
  const { items, ...rest } = useDictionaryList<Correction, CorrectionInput>(correctionsApi, CORRECTIONS_LOAD_FAILED);
  return { corrections: items, ...rest };
}

export function useVocabulary() {
  const { items, ...rest } = useDictionaryList<VocabularyTerm, { term: string }>(vocabularyApi, VOCABULARY_LOAD_FAILED);
  return { terms: items, ...rest };
}
