import { useCallback, useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { authStore, errorTextForUser } from "@/shared/session";
import type { TemplateInput, TemplatePatch, TemplateRecord, TextShortcut, TextShortcutInput, TextShortcutPatch } from "./model";
import { applyPromotion, libraryPromotionStore, promoteLocalLibrary, type PromotionPrompt } from "./promotion";
import { LibraryRepository, templateRepository, textShortcutRepository } from "./repositories";

interface LibraryList<T, Input, Patch> {
  items: T[];
  loading: boolean;
  error: string | null;
  reload(): void;
  create(input: Input): Promise<T>;
  update(id: string, patch: Patch): Promise<T>;
  remove(id: string): Promise<void>;
}

function useLibraryList<T extends { id: string }, Input, Patch>(
  repository: LibraryRepository<T & { name: string; updatedAt: string }, Input, Patch>,
  failure: string,
): LibraryList<T, Input, Patch> {
  const signedIn = useStore(authStore, (state) => state.isAuthenticated);
  const userId = useStore(authStore, (state) => state.user?.id ?? null);
  const status = useStore(libraryPromotionStore, (state) => state.status);
  const epoch = useStore(libraryPromotionStore, (state) => state.epoch);
  const [items, setItems] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  // A signed-in list waits until the stash has been offered to the account.
  const waiting = signedIn && status !== "ready";

  useEffect(() => {
    if (waiting) {
      setLoading(true);
      return;
    }
    const controller = new AbortController();
    setLoading(true);
    setError(null);
    repository.list(undefined, controller.signal).then(
      (list) => {
        if (controller.signal.aborted) return;
        setItems(list);
        setLoading(false);
      },
      (failed: unknown) => {
        if (controller.signal.aborted) return;
        setError(errorTextForUser(failed, failure));
        setLoading(false);
      },
    );
    return () => controller.abort();
  }, [repository, failure, waiting, signedIn, userId, epoch, round]);

  const reload = useCallback(() => setRound((value) => value + 1), []);
  const create = useCallback(
    async (input: Input) => {
      const created = await repository.create(input);
      setItems((list) => [...list, created]);
      return created;
    },
    [repository],
  );
  const update = useCallback(
    async (id: string, patch: Patch) => {
      const updated = await repository.update(id, patch);
      setItems((list) => list.map((item) => (item.id === id ? updated : item)));
      return updated;
    },
    [repository],
  );
  const remove = useCallback(
    async (id: string) => {
      await repository.delete(id);
      setItems((list) => list.filter((item) => item.id !== id));
    },
    [repository],
  );
  return { items, loading, error, reload, create, update, remove };
}

export const TEMPLATES_LOAD_FAILED = "Échec du chargement des modèles";
export const SHORTCUTS_LOAD_FAILED = "Échec du chargement des raccourcis";

export function useTemplates() {
  const { items, ...rest } = useLibraryList<TemplateRecord, TemplateInput, TemplatePatch>(templateRepository, TEMPLATES_LOAD_FAILED);
  return { templates: items, ...rest };
}

export function useTextShortcuts() {
  const { items, ...rest } = useLibraryList<TextShortcut, TextShortcutInput, TextShortcutPatch>(
    textShortcutRepository,
    SHORTCUTS_LOAD_FAILED,
  );
  return { shortcuts: items, ...rest };
}

/** Runs the promotion for the user who signs in, and answers the prompt. Mounted once. */
export function useLocalLibraryPromotion(): { prompt: PromotionPrompt | null; confirm(): Promise<void>; decline(): Promise<void> } {
  const signedIn = useStore(authStore, (state) => state.isAuthenticated);
  const userId = useStore(authStore, (state) => state.user?.id ?? null);
  const workspaceId = useStore(authStore, (state) => state.user?.workspaceId ?? null);
  const prompt = useStore(libraryPromotionStore, (state) => state.prompt);
  const answered = useRef<PromotionPrompt | null>(null);

  useEffect(() => {
    const state = libraryPromotionStore.getState();
    if (!signedIn || !userId) {
      state.setPrompt(null);
      state.setStatus("idle");
      return;
    }
    state.setStatus("running");
    void applyPromotion(() => promoteLocalLibrary({ userId, confirmed: false }), userId);
  }, [signedIn, userId, workspaceId]);

  const answer = useCallback(async (confirmed: boolean) => {
    const current = libraryPromotionStore.getState().prompt;
    if (!current || answered.current === current) return;
    answered.current = current;
    libraryPromotionStore.getState().setPrompt(null);
    await applyPromotion(() => promoteLocalLibrary({ userId: current.userId, confirmed, decline: !confirmed }), current.userId);
  }, []);

  return { prompt, confirm: () => answer(true), decline: () => answer(false) };
}
