// The two repositories of the library. Signed in, the backend is the truth and
// its full lists are cached in the account's scope; anonymous, or when the
// backend cannot be reached while listing, the merged local list stands in.
import { apiFetch, authStore } from "@/shared/session";
import { localLibraryStore, type LocalLibraryStore } from "./local-library-store";
import {
  fromServerShortcut,
  fromServerTemplate,
  newLocalId,
  type TemplateInput,
  type TemplatePatch,
  type TemplateRecord,
  type TextShortcut,
  type TextShortcutInput,
  type TextShortcutPatch,
} from "./model";
import { withId, type LibraryLists, type LocalLibrarySnapshot } from "./snapshot";

export const TEMPLATES_PATH = "/api/v1/private-templates";
export const SHORTCUTS_PATH = "/api/v1/ai-assistant/text-shortcuts";
export const templatePath = (id: string) => `${TEMPLATES_PATH}/${encodeURIComponent(id)}`;
export const shortcutPath = (id: string) => `${SHORTCUTS_PATH}/${encodeURIComponent(id)}`;

export const LOCAL_CREATE_FAILED = "Création locale impossible";

interface LibraryItem {
  id: string;
  name: string;
  updatedAt: string;
}

const itemKey = (item: LibraryItem) => item.name.trim().toLowerCase() || item.id;

/** The cache first, a stash item taking the place of a cache item of the same name. */
export function mergeLocalItems<T extends LibraryItem>(cache: readonly T[], stash: readonly T[]): T[] {
  const merged = new Map<string, T>();
  for (const item of cache) merged.set(itemKey(item), item);
  for (const item of stash) merged.set(itemKey(item), item);
  return [...merged.values()];
}

export function isDuplicateItem(item: LibraryItem, list: readonly LibraryItem[]): boolean {
  const name = item.name.trim().toLowerCase();
  if (name === "" && !item.id) return false;
  return list.some((other) => (item.id !== "" && other.id === item.id) || (name !== "" && other.name.trim().toLowerCase() === name));
}

const signedInUserId = (): string | null => {
  const state = authStore.getState();
  return state.isAuthenticated ? (state.user?.id ?? "") : null;
};

const isAbort = (signal?: AbortSignal) => signal?.aborted === true;

interface KindRules<T extends LibraryItem, Input, Patch> {
  listKey: keyof LibraryLists;
  notFound: string;
  remoteList(type: string | undefined, signal?: AbortSignal): Promise<T[]>;
  remoteGet?(id: string): Promise<T>;
  remoteCreate(input: Input): Promise<T>;
  remoteUpdate(id: string, patch: Patch): Promise<T>;
  remoteDelete(id: string): Promise<void>;
  newLocal(input: Input, id: string, now: string): T;
  applyPatch(item: T, patch: Patch, now: string): T;
  matchesType(item: T, type: string): boolean;
}

export class LibraryRepository<T extends LibraryItem, Input, Patch> {
  constructor(
    private readonly rules: KindRules<T, Input, Patch>,
    private readonly store: LocalLibraryStore = localLibraryStore,
  ) {}

  private lists(snapshot: LocalLibrarySnapshot) {
    const key = this.rules.listKey;
    return { cache: snapshot.cache[key] as unknown as T[], stash: snapshot.stash[key] as unknown as T[] };
  }

  private setLists(snapshot: LocalLibrarySnapshot, lists: { cache?: T[]; stash?: T[] }): LocalLibrarySnapshot {
    const key = this.rules.listKey;
    return {
      ...snapshot,
      cache: lists.cache ? { ...snapshot.cache, [key]: lists.cache } : snapshot.cache,
      stash: lists.stash ? { ...snapshot.stash, [key]: lists.stash } : snapshot.stash,
    };
  }

  private async merged(type?: string): Promise<T[]> {
    const { cache, stash } = this.lists(await this.store.load());
    const items = mergeLocalItems(cache, stash);
    return type ? items.filter((item) => this.rules.matchesType(item, type)) : items;
  }

  async list(type?: string, signal?: AbortSignal): Promise<T[]> {
    const userId = signedInUserId();
    if (userId === null) return this.merged(type);
    let items: T[];
    try {
      items = await this.rules.remoteList(type, signal);
    } catch (error) {
      if (isAbort(signal)) throw error;
      return this.merged(type);
    }
    // A cancelled or filtered list is not the account's whole list.
    if (!isAbort(signal) && !type) {
      await this.store
        .update((snapshot) => {
          const owner = userId || snapshot.cache.userId || "";
          const next = this.setLists(snapshot, { cache: items });
          return { ...next, cache: { ...next.cache, userId: owner }, knownUserIds: withId(next.knownUserIds, owner) };
        })
        .catch((error: unknown) => console.warn("[tolvek] cache de la bibliothèque non écrit", error));
    }
    return items;
  }

  async get(id: string): Promise<T> {
    if (signedInUserId() !== null && this.rules.remoteGet) {
      try {
        return await this.rules.remoteGet(id);
      } catch {
        // The local copy answers below.
      }
    }
    const found = (await this.merged()).find((item) => item.id === id);
    if (!found) throw new Error(this.rules.notFound);
    return found;
  }

  async create(input: Input): Promise<T> {
    if (signedInUserId() !== null) {
      const created = await this.rules.remoteCreate(input);
      await this.putInCache(created);
      return created;
    }
    const now = new Date().toISOString();
    const item = this.rules.newLocal(input, newLocalId(), now);
    const stored = await this.store.update((snapshot) => this.setLists(snapshot, { stash: [...this.lists(snapshot).stash, item] }));
    if (!this.lists(stored).stash.some((entry) => entry.id === item.id)) throw new Error(LOCAL_CREATE_FAILED);
    return item;
  }

  async update(id: string, patch: Patch): Promise<T> {
    if (signedInUserId() !== null) {
      const updated = await this.rules.remoteUpdate(id, patch);
      await this.putInCache(updated);
      return updated;
    }
    let changed: T | null = null;
    const now = new Date().toISOString();
    await this.store.update((snapshot) => {
      const { cache, stash } = this.lists(snapshot);
      const change = (list: T[]) => list.map((item) => (item.id === id ? (changed = this.rules.applyPatch(item, patch, now)) : item));
      if (stash.some((item) => item.id === id)) return this.setLists(snapshot, { stash: change(stash) });
      if (cache.some((item) => item.id === id)) return this.setLists(snapshot, { cache: change(cache) });
      return snapshot;
    });
    if (!changed) throw new Error(this.rules.notFound);
    return changed;
  }

  async delete(id: string): Promise<void> {
    if (signedInUserId() !== null) await this.rules.remoteDelete(id);
    await this.store.update((snapshot) => {
      const { cache, stash } = this.lists(snapshot);
      return this.setLists(snapshot, { cache: cache.filter((item) => item.id !== id), stash: stash.filter((item) => item.id !== id) });
    });
  }

  private async putInCache(item: T): Promise<void> {
    await this.store
      .update((snapshot) => {
        const { cache } = this.lists(snapshot);
        const next = cache.some((entry) => entry.id === item.id)
          ? cache.map((entry) => (entry.id === item.id ? item : entry))
          : [...cache, item];
        return this.setLists(snapshot, { cache: next });
      })
      .catch((error: unknown) => console.warn("[tolvek] cache de la bibliothèque non écrit", error));
  }
}

export const templateBody = (input: TemplateInput) => ({
  name: input.name,
  description: input.description ?? null,
  content: input.content,
  document_type: input.documentType,
  ai_instructions: input.aiInstructions ?? null,
});

function templatePatchBody(patch: TemplatePatch): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (patch.name !== undefined) body.name = patch.name;
  if (patch.description !== undefined) body.description = patch.description;
  if (patch.content !== undefined) body.content = patch.content;
  if (patch.aiInstructions !== undefined) body.ai_instructions = patch.aiInstructions;
  return body;
}

export const shortcutBody = (input: TextShortcutPatch) => {
  const body: Record<string, unknown> = {};
  if (input.name !== undefined) body.name = input.name;
  if (input.aliases !== undefined) body.aliases = input.aliases;
  if (input.content !== undefined) body.content = input.content;
  return body;
};

export function fetchAccountTemplates(type?: string, signal?: AbortSignal): Promise<TemplateRecord[]> {
  const query = type ? `?document_type=${encodeURIComponent(type)}` : "";
  return apiFetch<{ templates?: unknown[] }>(`${TEMPLATES_PATH}${query}`, { signal }).then((answer) =>
    (answer?.templates ?? []).map(fromServerTemplate),
  );
}

export function fetchAccountShortcuts(signal?: AbortSignal): Promise<TextShortcut[]> {
  return apiFetch<{ text_shortcuts?: unknown[] }>(SHORTCUTS_PATH, { signal }).then((answer) =>
    (answer?.text_shortcuts ?? []).map(fromServerShortcut),
  );
}

export const createAccountTemplate = (input: TemplateInput) =>
  apiFetch<unknown>(TEMPLATES_PATH, { method: "POST", body: templateBody(input) }).then(fromServerTemplate);

export const createAccountShortcut = (input: TextShortcutInput) =>
  apiFetch<unknown>(SHORTCUTS_PATH, { method: "POST", body: shortcutBody(input) }).then(fromServerShortcut);

export type TemplateRepository = LibraryRepository<TemplateRecord, TemplateInput, TemplatePatch>;
export type TextShortcutRepository = LibraryRepository<TextShortcut, TextShortcutInput, TextShortcutPatch>;

export const templateRepository: TemplateRepository = new LibraryRepository({
  listKey: "templates",
  notFound: "Modèle introuvable",
  remoteList: fetchAccountTemplates,
  remoteGet: (id) => apiFetch<unknown>(templatePath(id)).then(fromServerTemplate),
  remoteCreate: createAccountTemplate,
  remoteUpdate: (id, patch) =>
    apiFetch<unknown>(templatePath(id), { method: "PUT", body: templatePatchBody(patch) }).then(fromServerTemplate),
  remoteDelete: async (id) => {
    await apiFetch(templatePath(id), { method: "DELETE" });
  },
  newLocal: (input, id, now) => ({
    id,
    name: input.name,
    description: input.description ?? null,
    content: input.content,
    documentType: input.documentType,
    isDefault: false,
    aiInstructions: input.aiInstructions ?? null,
    createdAt: now,
    updatedAt: now,
  }),
  applyPatch: (item, patch, now) => ({ ...item, ...definedFields(patch), updatedAt: now }),
  matchesType: (item, type) => item.documentType === type,
});

export const textShortcutRepository: TextShortcutRepository = new LibraryRepository({
  listKey: "shortcuts",
  notFound: "Raccourci introuvable",
  remoteList: (_type, signal) => fetchAccountShortcuts(signal),
  remoteCreate: createAccountShortcut,
  remoteUpdate: (id, patch) => apiFetch<unknown>(shortcutPath(id), { method: "PUT", body: shortcutBody(patch) }).then(fromServerShortcut),
  remoteDelete: async (id) => {
    await apiFetch(shortcutPath(id), { method: "DELETE" });
  },
  newLocal: (input, id, now) => ({ id, name: input.name, aliases: input.aliases, content: input.content, createdAt: now, updatedAt: now }),
  applyPatch: (item, patch, now) => ({ ...item, ...definedFields(patch), updatedAt: now }),
  matchesType: () => true,
});

/** The fields a patch gives; null is a value (a cleared description), undefined is absent. */
function definedFields<P extends object>(patch: P): Partial<P> {
  return Object.fromEntries(Object.entries(patch).filter(([, value]) => value !== undefined)) as Partial<P>;
}
