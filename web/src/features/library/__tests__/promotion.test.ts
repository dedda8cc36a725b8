import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PromotionBackend } from "../promotion";
import type { TemplateRecord, TextShortcut } from "../model";
import { loadLibrary } from "./library-session";

const template = (id: string, name: string, content = `<p>${name}</p>`): TemplateRecord => ({
  id,
  name,
  description: null,
  content,
  documentType: "medical_observation",
  isDefault: false,
  aiInstructions: null,
  createdAt: "",
  updatedAt: "",
});
const shortcut = (id: string, name: string): TextShortcut => ({
  id,
  name,
  aliases: [],
  content: `texte ${name}`,
  createdAt: "",
  updatedAt: "",
});

/** An account with these items; uploads of the names in `refused` fail. */
function account(templates: TemplateRecord[], shortcuts: TextShortcut[] = [], refused: string[] = []) {
  const uploaded: string[] = [];
  const backend: PromotionBackend = {
    listTemplates: async () => templates,
    listShortcuts: async () => shortcuts,
    createTemplate: async (item) => {
      if (refused.includes(item.name)) throw new Error("500");
      uploaded.push(item.name);
    },
    createShortcut: async (item) => {
      if (refused.includes(item.name)) throw new Error("500");
      uploaded.push(item.name);
    },
  };
  return { backend, uploaded };
}

async function withStash(templates: TemplateRecord[], shortcuts: TextShortcut[] = [], extra: { knownUserIds?: string[] } = {}) {
  const loaded = await loadLibrary({ user: "u1" });
  await loaded.library.localLibraryStore.update((snapshot) => ({ ...snapshot, stash: { templates, shortcuts }, ...extra }));
  return loaded;
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe("promoteLocalLibrary", () => {
  it("uploads the first account's new items at once, drops identical ones and keeps a same-name item with other content", async () => {
    const { library } = await withStash(
      [
        template("local-1", "  consultation ", "<p>Trame</p>"),
        template("local-2", "Lettre", "<p>ma version</p>"),
        template("local-3", "Certificat"),
      ],
      [shortcut("local-4", "neuro ok")],
    );
    const server = account([template("t1", "Consultation", "<p>Trame</p>"), template("t2", "lettre", "<p>leur version</p>")]);
    const result = await library.promoteLocalLibrary({ userId: "u1", confirmed: false }, library.localLibraryStore, server.backend);
    expect(result).toEqual({ kind: "promoted", templates: 1, shortcuts: 1 });
    expect(server.uploaded).toEqual(["Certificat", "neuro ok"]);
    const after = await library.localLibraryStore.load();
    expect(after.stash.templates.map((t) => t.id)).toEqual(["local-2"]);
    expect(after.stash.shortcuts).toEqual([]);
    expect(after.knownUserIds).toEqual(["u1"]);
  });

  it("keeps the items whose upload failed for a later promotion", async () => {
    const { library } = await withStash([template("local-1", "A"), template("local-2", "B")]);
    const server = account([], [], ["B"]);
    expect(await library.promoteLocalLibrary({ userId: "u1", confirmed: false }, library.localLibraryStore, server.backend)).toEqual({
      kind: "promoted",
      templates: 1,
      shortcuts: 0,
    });
    expect((await library.localLibraryStore.load()).stash.templates.map((t) => t.name)).toEqual(["B"]);
  });

  it("asks a second account first, and after a decline stays quiet until a confirmed promotion", async () => {
    const { library } = await withStash([template("local-1", "A")], [shortcut("local-2", "b"), shortcut("local-3", "c")], {
      knownUserIds: ["u0"],
    });
    const { backend, uploaded } = account([]);
    const run = (request: { confirmed: boolean; decline?: boolean }) =>
      library.promoteLocalLibrary({ userId: "u1", ...request }, library.localLibraryStore, backend);

    expect(await run({ confirmed: false })).toEqual({ kind: "needs-confirmation", templateCount: 1, shortcutCount: 2 });
    expect(await run({ confirmed: false, decline: true })).toEqual({ kind: "declined" });
    expect(await run({ confirmed: false })).toEqual({ kind: "noop", reason: "declined" });
    expect(uploaded).toEqual([]);
    // The decline holds for confirmed runs too: the account is not asked again.
    expect(await run({ confirmed: true })).toEqual({ kind: "noop", reason: "declined" });
  });

  it("answers noop when the account cannot be read, and shares one unconfirmed run per user", async () => {
    const { library } = await withStash([template("local-1", "A")]);
    const listTemplates = vi.fn(async () => {
      throw new Error("hors ligne");
    });
    const backend = { ...account([]).backend, listTemplates };
    const first = library.promoteLocalLibrary({ userId: "u1", confirmed: false }, library.localLibraryStore, backend);
    const second = library.promoteLocalLibrary({ userId: "u1", confirmed: false }, library.localLibraryStore, backend);
    expect(second).toBe(first);
    expect(await first).toEqual({ kind: "noop", reason: "unreachable" });
    expect(listTemplates).toHaveBeenCalledTimes(1);
    expect((await library.localLibraryStore.load()).stash.templates).toHaveLength(1);
  });
});

describe("promotion state", () => {
  it("ends in ready with no prompt when the run throws", async () => {
    const { library } = await loadLibrary({ user: "u1" });
    const promotion = await import("../promotion");
    library.libraryPromotionStore.getState().setStatus("running");
    library.libraryPromotionStore.getState().setPrompt({ userId: "u1", templateCount: 1, shortcutCount: 0 });
    await promotion.applyPromotion(() => Promise.reject(new Error("boum")), "u1");
    expect(library.libraryPromotionStore.getState()).toMatchObject({ status: "ready", prompt: null, epoch: 0 });
    await promotion.applyPromotion(async () => ({ kind: "promoted", templates: 1, shortcuts: 0 }), "u1");
    expect(library.libraryPromotionStore.getState().epoch).toBe(1);
  });

  it.each([
    [1, 0, "1 modèle trouvé sur cet ordinateur", "L’ajouter à ce compte ? Il restera aussi en cache local."],
    [2, 1, "2 modèles et 1 raccourci trouvés sur cet ordinateur", "Les ajouter à ce compte ? Ils resteront aussi en cache local."],
    [0, 3, "3 raccourcis trouvés sur cet ordinateur", "Les ajouter à ce compte ? Ils resteront aussi en cache local."],
  ])("words a prompt for %i templates and %i shortcuts", async (templates, shortcuts, title, description) => {
    const { promotionPromptTexts } = await import("../promotion");
    expect(promotionPromptTexts(templates, shortcuts)).toEqual({ title, description });
  });
});
