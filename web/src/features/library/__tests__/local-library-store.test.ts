import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SnapshotBackend } from "../local-library-store";
import { inspectLibrarySnapshot, mergeSnapshotStashes, parseLibrarySnapshot } from "../snapshot";
import { loadLibrary } from "./library-session";

const shortcut = (id: string, name = id) => ({ id, name, aliases: [], content: `texte ${id}`, createdAt: "", updatedAt: "" });

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe("parseLibrarySnapshot", () => {
  it.each([
    ["an empty text", ""],
    ["broken JSON", "{ nope"],
    ["another version", JSON.stringify({ version: 2, stash: { templates: [{ id: "x" }] } })],
    ["a list", "[]"],
  ])("reads %s as an empty snapshot", (_case, text) => {
    const snapshot = parseLibrarySnapshot(text);
    expect(snapshot.stash).toEqual({ templates: [], shortcuts: [] });
    expect(snapshot.cache.userId).toBeNull();
  });

  it("empties lists that are not lists, drops duplicate and empty ids, and says what is unreadable", () => {
    const snapshot = parseLibrarySnapshot(
      JSON.stringify({ version: 1, stash: { templates: "x", shortcuts: [shortcut("s")] }, cache: {}, knownUserIds: ["u", "", "u", 3] }),
    );
    expect(snapshot.stash.templates).toEqual([]);
    expect(snapshot.stash.shortcuts).toHaveLength(1);
    expect(snapshot.knownUserIds).toEqual(["u"]);
    expect(snapshot.declinedForUserIds).toEqual([]);
    expect([
      inspectLibrarySnapshot(null).readable,
      inspectLibrarySnapshot("{").readable,
      inspectLibrarySnapshot('{"version":2}').readable,
    ]).toEqual([true, false, false]);
  });

  it("merges two stashes by id, the target first, and refuses an unreadable side", () => {
    const target = JSON.stringify({ version: 1, stash: { templates: [], shortcuts: [shortcut("a", "cible")] } });
    const source = JSON.stringify({ version: 1, stash: { templates: [], shortcuts: [shortcut("a", "source"), shortcut("b")] } });
    expect(parseLibrarySnapshot(mergeSnapshotStashes(target, source)).stash.shortcuts.map((s) => s.name)).toEqual(["cible", "b"]);
    expect(mergeSnapshotStashes(target, "{")).toBeNull();
  });
});

describe("localLibraryStore", () => {
  it("keeps the stash in the anonymous scope and the cache in the account's", async () => {
    const { session, library } = await loadLibrary({ user: "u1" });
    await library.localLibraryStore.update((snapshot) => ({
      ...snapshot,
      stash: { ...snapshot.stash, shortcuts: [shortcut("local-1")] },
      cache: { userId: "u1", templates: [], shortcuts: [shortcut("srv-1")] },
      knownUserIds: ["u1"],
    }));
    const account = JSON.parse(localStorage.getItem("tolvek.local-library.v1:u:u1")!);
    const anonymous = JSON.parse(localStorage.getItem("tolvek.local-library.v1:anon:a1")!);
    expect([account.stash.shortcuts, account.knownUserIds, account.cache.shortcuts.map((s: { id: string }) => s.id)]).toEqual([
      [],
      [],
      ["srv-1"],
    ]);
    expect([anonymous.stash.shortcuts.map((s: { id: string }) => s.id), anonymous.knownUserIds]).toEqual([["local-1"], ["u1"]]);

    library.localLibraryStore.resetMemory();
    session.authStore.getState().logout();
    const anonymousView = await library.localLibraryStore.load();
    expect(anonymousView.cache.shortcuts).toEqual([]);
    expect(anonymousView.stash.shortcuts.map((s) => s.id)).toEqual(["local-1"]);
  });

  it("copies an unreadable snapshot aside before writing over it", async () => {
    localStorage.setItem("tolvek.local-library.v1:anon:a1", "{ tronqué");
    const { library } = await loadLibrary();
    await library.localLibraryStore.update((snapshot) => ({ ...snapshot, knownUserIds: ["u9"] }));
    const kept = Object.keys(localStorage).filter((key) => key.startsWith("unreadable:"));
    expect(kept).toHaveLength(1);
    expect(kept[0]).toMatch(/^unreadable:\d+:tolvek\.local-library\.v1:anon:a1$/);
    expect(localStorage.getItem(kept[0]!)).toBe("{ tronqué");
    expect(parseLibrarySnapshot(localStorage.getItem("tolvek.local-library.v1:anon:a1")).knownUserIds).toEqual(["u9"]);
  });

  it("never writes over an unreadable snapshot that could not be copied aside", async () => {
    const { library } = await loadLibrary();
    const texts = new Map<string, string>([["anon:a1", JSON.stringify({ version: 7, stash: { templates: [{ id: "futur" }] } })]]);
    const backend: SnapshotBackend = {
      read: async (scope) => texts.get(scope) ?? null,
      write: async (scope, snapshot) => void texts.set(scope, JSON.stringify(snapshot)),
      remove: async (scope) => void texts.delete(scope),
      keepAside: async () => {
        throw new Error("disque plein");
      },
    };
    const store = new library.LocalLibraryStore(backend);
    await expect(store.update((snapshot) => snapshot)).rejects.toThrow("Bibliothèque locale illisible");
    expect(JSON.parse(texts.get("anon:a1")!).version).toBe(7);
  });

  it("applies nothing without a scope", async () => {
    const { session, library } = await loadLibrary();
    session.authStore.setState({ authReady: false });
    const answered = await library.localLibraryStore.update((snapshot) => ({ ...snapshot, knownUserIds: ["x"] }));
    expect(answered.knownUserIds).toEqual([]);
    expect(Object.keys(localStorage).some((key) => key.startsWith("tolvek.local-library"))).toBe(false);
  });
});
