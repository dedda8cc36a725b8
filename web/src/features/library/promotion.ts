// Offering the stash of this computer to an account that just signed in. The
// first account gets it at once; another account is asked first. Only items
// identical to the account's leave the stash without an upload: an item named
// like an account item but holding something else stays here, so that
// nothing written on this computer is lost.
import { create } from "zustand";
import { localLibraryStore, type LocalLibraryStore } from "./local-library-store";
import type { TemplateRecord, TextShortcut } from "./model";
import {
  createAccountShortcut,
  createAccountTemplate,
  fetchAccountShortcuts,
  fetchAccountTemplates,
  isDuplicateItem,
} from "./repositories";
import { withId, withoutId, type LibraryLists } from "./snapshot";

export type PromotionStatus = "idle" | "running" | "ready";

export interface PromotionPrompt {
  userId: string;
  templateCount: number;
  shortcutCount: number;
}

interface LibraryPromotionState {
  status: PromotionStatus;
  epoch: number;
  prompt: PromotionPrompt | null;
  setStatus(status: PromotionStatus): void;
  setPrompt(prompt: PromotionPrompt | null): void;
  bump(): void;
}

export const libraryPromotionStore = create<LibraryPromotionState>()((set) => ({
  status: "idle",
  epoch: 0,
  prompt: null,
  setStatus: (status) => set({ status }),
  setPrompt: (prompt) => set({ prompt }),
  bump: () => set((state) => ({ epoch: state.epoch + 1 })),
}));

export type PromotionResult =
  | { kind: "declined" }
  | { kind: "noop"; reason: "unreachable" | "empty" | "declined" }
  | { kind: "needs-confirmation"; templateCount: number; shortcutCount: number }
  | { kind: "promoted"; templates: number; shortcuts: number };

export interface PromotionRequest {
  userId: string;
  confirmed: boolean;
  decline?: boolean;
}

/** What the promotion needs of the backend; the tests give their own. */
export interface PromotionBackend {
  listTemplates(): Promise<TemplateRecord[]>;
  listShortcuts(): Promise<TextShortcut[]>;
  createTemplate(item: TemplateRecord): Promise<unknown>;
  createShortcut(item: TextShortcut): Promise<unknown>;
}

export const accountPromotionBackend: PromotionBackend = {
  listTemplates: () => fetchAccountTemplates(),
  listShortcuts: () => fetchAccountShortcuts(),
  createTemplate: (item) =>
    createAccountTemplate({
      name: item.name,
      description: item.description,
      content: item.content,
      documentType: item.documentType,
      aiInstructions: item.aiInstructions,
    }),
  createShortcut: (item) => createAccountShortcut({ name: item.name, aliases: item.aliases, content: item.content }),
};

const sameName = (a: { name: string }, b: { name: string }) => a.name.trim().toLowerCase() === b.name.trim().toLowerCase();

const sameTemplate = (a: TemplateRecord, b: TemplateRecord) =>
  a.id === b.id ||
  (sameName(a, b) &&
    a.content === b.content &&
    (a.description ?? "") === (b.description ?? "") &&
    (a.aiInstructions ?? "") === (b.aiInstructions ?? "") &&
    a.documentType === b.documentType);

const sameShortcut = (a: TextShortcut, b: TextShortcut) =>
  a.id === b.id || (sameName(a, b) && a.content === b.content && a.aliases.join("\n") === b.aliases.join("\n"));

interface Sorted<T> {
  candidates: T[];
  /** Named like an account item with other content: neither uploaded nor dropped. */
  kept: T[];
}

function sortStash<T extends { id: string; name: string; updatedAt: string }>(
  stash: readonly T[],
  account: readonly T[],
  same: (a: T, b: T) => boolean,
): Sorted<T> {
  const candidates: T[] = [];
  const kept: T[] = [];
  for (const item of stash) {
    if (!isDuplicateItem(item, account)) candidates.push(item);
    else if (!account.some((other) => same(item, other))) kept.push(item);
  }
  return { candidates, kept };
}

async function uploadEach<T extends { id: string }>(items: readonly T[], upload: (item: T) => Promise<unknown>) {
  const failed: T[] = [];
  for (const item of items) {
    try {
      await upload(item);
    } catch {
      failed.push(item);
    }
  }
  return { uploaded: items.length - failed.length, failed };
}

async function runPromotion(
  { userId, confirmed, decline }: PromotionRequest,
  store: LocalLibraryStore,
  backend: PromotionBackend,
): Promise<PromotionResult> {
  const snapshot = await store.load();
  if (decline) {
    await store.update((current) => ({
      ...current,
      knownUserIds: withId(current.knownUserIds, userId),
      declinedForUserIds: withId(current.declinedForUserIds, userId),
    }));
    return { kind: "declined" };
  }
  let account: LibraryLists;
  try {
    const [templates, shortcuts] = await Promise.all([backend.listTemplates(), backend.listShortcuts()]);
    account = { templates, shortcuts };
  } catch {
    return { kind: "noop", reason: "unreachable" };
  }
  const { stash } = snapshot;
  if (stash.templates.length === 0 && stash.shortcuts.length === 0) return { kind: "noop", reason: "empty" };
  if (snapshot.declinedForUserIds.includes(userId)) return { kind: "noop", reason: "declined" };

  const templates = sortStash(stash.templates, account.templates, sameTemplate);
  const shortcuts = sortStash(stash.shortcuts, account.shortcuts, sameShortcut);
  const hasCandidates = templates.candidates.length + shortcuts.candidates.length > 0;
  const askFirst = snapshot.knownUserIds.some((known) => known !== userId);
  if (hasCandidates && askFirst && !confirmed) {
    return { kind: "needs-confirmation", templateCount: templates.candidates.length, shortcutCount: shortcuts.candidates.length };
  }

  const sentTemplates = await uploadEach(templates.candidates, backend.createTemplate);
  const sentShortcuts = await uploadEach(shortcuts.candidates, backend.createShortcut);
  const remaining = {
    templates: new Set([...templates.kept, ...sentTemplates.failed].map((item) => item.id)),
    shortcuts: new Set([...shortcuts.kept, ...sentShortcuts.failed].map((item) => item.id)),
  };
  await store.update((current) => ({
    ...current,
    // Items created meanwhile were not part of this run: they stay too.
    stash: {
      templates: current.stash.templates.filter(
        (item) => remaining.templates.has(item.id) || !stash.templates.some((sent) => sent.id === item.id),
      ),
      shortcuts: current.stash.shortcuts.filter(
        (item) => remaining.shortcuts.has(item.id) || !stash.shortcuts.some((sent) => sent.id === item.id),
      ),
    },
    knownUserIds: withId(current.knownUserIds, userId),
    declinedForUserIds: withoutId(current.declinedForUserIds, userId),
  }));
  return { kind: "promoted", templates: sentTemplates.uploaded, shortcuts: sentShortcuts.uploaded };
}

const unconfirmedRuns = new Map<string, Promise<PromotionResult>>();

export function promoteLocalLibrary(
  request: PromotionRequest,
  store: LocalLibraryStore = localLibraryStore,
  backend: PromotionBackend = accountPromotionBackend,
): Promise<PromotionResult> {
  if (request.confirmed || request.decline) return runPromotion(request, store, backend);
  const running = unconfirmedRuns.get(request.userId);
  if (running) return running;
  const run = runPromotion(request, store, backend).finally(() => unconfirmedRuns.delete(request.userId));
  unconfirmedRuns.set(request.userId, run);
  return run;
}

const countPart = (count: number, one: string, many: string) => (count === 1 ? `1 ${one}` : `${count} ${many}`);

export function promotionPromptTexts(templateCount: number, shortcutCount: number): { title: string; description: string } {
  const parts: string[] = [];
  if (templateCount > 0) parts.push(countPart(templateCount, "modèle", "modèles"));
  if (shortcutCount > 0) parts.push(countPart(shortcutCount, "raccourci", "raccourcis"));
  const total = templateCount + shortcutCount;
  return {
    title: `${parts.join(" et ")} trouvé${total > 1 ? "s" : ""} sur cet ordinateur`,
    description:
      total > 1
        ? "Les ajouter à ce compte ? Ils resteront aussi en cache local."
        : "L’ajouter à ce compte ? Il restera aussi en cache local.",
  };
}

/** Applies a run's answer to the promotion state; the lists never wait past it. */
export async function applyPromotion(run: () => Promise<PromotionResult>, userId: string): Promise<void> {
  const state = libraryPromotionStore.getState();
  try {
    const result = await run();
    if (result.kind === "needs-confirmation") {
      state.setPrompt({ userId, templateCount: result.templateCount, shortcutCount: result.shortcutCount });
    } else {
      state.setPrompt(null);
      if (result.kind === "promoted") state.bump();
    }
  } catch (error) {
    console.warn("[tolvek] promotion de la bibliothèque locale", error);
    state.setPrompt(null);
  } finally {
    libraryPromotionStore.getState().setStatus("ready");
  }
}
