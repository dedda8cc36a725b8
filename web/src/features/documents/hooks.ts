import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { useStore } from "zustand";
import { authStore, errorTextForUser, storageScopeOf } from "@/shared/session";
import { toast } from "@/shared/ui";
import { forgetDocumentHistoryLinks } from "@/features/history";
import { documentRepository } from "./document-repository";
import { documentsStore } from "./documents-store";
import { DOCUMENT_TEXTS, documentErrorMessage } from "./errors";
import { matchesSearch, type DocumentFilter, type DocumentInput, type DocumentPatch, type DocumentRecord } from "./model";
import { DEFAULT_DOCUMENT_TITLE, EMPTY_DOCUMENT_HTML } from "./text";

// Hooks of the document screens over the repository and the shared list.

const useStorageScope = () => useStore(authStore, storageScopeOf);

export function useDocuments(filter: DocumentFilter = {}) {
  const scope = useStorageScope();
  const documents = useStore(documentsStore, (state) => state.documents);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [reloads, setReloads] = useState(0);
  const filterKey = JSON.stringify(filter);
  const shownScope = useRef(scope);

  useEffect(() => {
    if (shownScope.current !== scope) {
      shownScope.current = scope;
      documentsStore.getState().replaceList([]);
    }
    if (!scope) {
      setLoading(true);
      return;
    }
    const controller = new AbortController();
    setLoading(true);
    setError(null);
    documentRepository
      .list(JSON.parse(filterKey) as DocumentFilter, controller.signal)
      .then((list) => {
        if (controller.signal.aborted) return;
        documentsStore.getState().replaceList(list);
        setLoading(false);
      })
      .catch((failure: unknown) => {
        if (controller.signal.aborted) return;
        setError(errorTextForUser(failure, DOCUMENT_TEXTS.listFailed));
        setLoading(false);
      });
    return () => controller.abort();
  }, [filterKey, reloads, scope]);

  const reload = useCallback(() => setReloads((count) => count + 1), []);
  return { documents: documents.filter((record) => matchesSearch(record, filter.search)), loading, error, reload };
}

export function useDocumentMutations() {
  const create = useCallback(async (input: DocumentInput) => {
    const record = await documentRepository.create(input);
    documentsStore.getState().upsertDocument(record);
    return record;
  }, []);
  const update = useCallback(async (id: string, patch: DocumentPatch) => {
    const record = await documentRepository.update(id, patch);
    documentsStore.getState().upsertDocument(record);
    return record;
  }, []);
  const remove = useCallback(async (id: string) => {
    await documentRepository.delete(id);
    documentsStore.getState().removeDocument(id);
    await forgetDocumentHistoryLinks(id);
  }, []);
  return { create, update, remove };
}

/** A new empty "Sans titre"; with an id, that one (a 409 when it exists already). */
export async function createBlankDocument(options: { id?: string } = {}): Promise<DocumentRecord> {
  const record = await documentRepository.create({
    title: DEFAULT_DOCUMENT_TITLE,
    htmlContent: EMPTY_DOCUMENT_HTML,
    textContent: "",
    ...options,
  });
  if (!record.id) throw new Error(DOCUMENT_TEXTS.createdWithoutId);
  return record;
}

export interface OpenDocumentState {
  autoStart?: "dictation" | "consultation";
  railTab?: string;
}

/** One creation at a time: a second call while one runs answers null. */
export function useCreateAndOpenDocument() {
  const navigate = useNavigate();
  const running = useRef(false);
  return useCallback(
    async (state: OpenDocumentState = {}): Promise<DocumentRecord | null> => {
      if (running.current) return null;
      running.current = true;
      try {
        const record = await createBlankDocument();
        documentsStore.getState().upsertDocument(record);
        const navigationState = state.autoStart || state.railTab ? { autoStart: state.autoStart, railTab: state.railTab } : undefined;
        navigate(`/documents/${encodeURIComponent(record.id)}`, navigationState ? { state: navigationState } : undefined);
        return record;
      } catch (error) {
        toast({ title: "Création impossible", description: documentErrorMessage(error), variant: "destructive" });
        return null;
      } finally {
        running.current = false;
      }
    },
    [navigate],
  );
}
