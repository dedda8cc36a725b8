import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { loadLibrary, signIn } from "./library-session";

let fake: FakeFetch;

const serverTemplate = (id: string, name: string, type = "medical_observation") => ({
  id,
  name,
  content: `<p>${name}</p>`,
  document_type: type,
  created_at: "2024-05-01T10:00:00.000Z",
  updated_at: "2024-05-01T10:00:00.000Z",
});

beforeEach(() => {
  localStorage.clear();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("template and shortcut repositories", () => {
  it("keeps an anonymous user's items on this computer with local ids, and merges them over the cache by name", async () => {
    const { library } = await loadLibrary();
    const created = await library.templateRepository.create({ name: "Lettre", content: "<p>x</p>", documentType: "letter" });
    expect(created.id).toMatch(/^local-/);
    expect([created.description, created.aiInstructions, created.isDefault]).toEqual([null, null, false]);
    await library.localLibraryStore.update((snapshot) => ({
      ...snapshot,
      cache: { userId: "u1", templates: [library.fromServerTemplate(serverTemplate("t1", " lettre "))], shortcuts: [] },
    }));
    // An anonymous scope reads no cache: only the stash is listed.
    expect((await library.templateRepository.list()).map((t) => t.id)).toEqual([created.id]);
    expect(await library.templateRepository.list("certificate")).toEqual([]);
    const changed = await library.templateRepository.update(created.id, { description: "Pour un confrère" });
    expect([changed.description, changed.name]).toEqual(["Pour un confrère", "Lettre"]);
    await expect(library.templateRepository.update("local-inconnu", { name: "x" })).rejects.toThrow("Modèle introuvable");
    expect(fake.calls).toEqual([]);
  });

  it("puts ids into paths URL-encoded and sends only the given fields", async () => {
    const { library } = await loadLibrary({ user: "u1" });
    const id = "a/b?c#d";
    const encoded = "/api/v1/private-templates/a%2Fb%3Fc%23d";
    fake.on("PUT", encoded, { status: 200, body: serverTemplate(id, "Nouveau") });
    fake.on("DELETE", encoded, { status: 204 });
    fake.on("PUT", "/api/v1/ai-assistant/text-shortcuts/x%20y", { status: 200, body: { id: "x y", name: "n" } });
    fake.on("GET", "/api/v1/private-templates?document_type=lettre%20%26%20co", { status: 200, body: {} });

    await library.templateRepository.update(id, { name: "Nouveau" });
    await library.templateRepository.delete(id);
    await library.textShortcutRepository.update("x y", { aliases: [] });
    expect(await library.templateRepository.list("lettre & co")).toEqual([]);
    expect(fake.callsTo("PUT", encoded)[0]!.body).toEqual({ name: "Nouveau" });
    expect(fake.callsTo("DELETE", encoded)).toHaveLength(1);
    expect(fake.callsTo("PUT", "/api/v1/ai-assistant/text-shortcuts/x%20y")[0]!.body).toEqual({ aliases: [] });
  });

  it("caches only the account's whole list, and falls back to the cache when the backend fails", async () => {
    const { session, library } = await loadLibrary({ user: "u1" });
    fake.on(
      "GET",
      "/api/v1/private-templates",
      { status: 200, body: { templates: [serverTemplate("t1", "Obs")] } },
      { networkError: true },
    );
    fake.on("GET", "/api/v1/private-templates?document_type=letter", {
      status: 200,
      body: { templates: [serverTemplate("t2", "Lettre", "letter")] },
    });

    await library.templateRepository.list();
    await library.templateRepository.list("letter");
    const cached = await library.localLibraryStore.load();
    expect([cached.cache.userId, cached.cache.templates.map((t) => t.id), cached.knownUserIds]).toEqual(["u1", ["t1"], ["u1"]]);
    expect((await library.templateRepository.list()).map((t) => t.id)).toEqual(["t1"]);

    // Another account on this computer does not see the first one's cache.
    signIn(session, "u2");
    library.localLibraryStore.resetMemory();
    expect(await library.templateRepository.list()).toEqual([]);
  });
});
