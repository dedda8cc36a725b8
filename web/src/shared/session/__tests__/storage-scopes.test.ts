import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createTestDocumentsStorage,
  deleteAllDatabases,
  putDb,
  readDb,
  seedScopeDocuments,
  type TestDocument,
  type TestDocumentsStorage,
} from "./indexeddb-documents";
import { deferred, installFakeFetch, type FakeFetch } from "./fake-fetch";
import { loadSession, type LoadedSession } from "./load-session";
import { userToken } from "./tokens";

let session: LoadedSession;
let documents: TestDocumentsStorage;
let fake: FakeFetch;

const doc = (id: string, updatedAt = "2025-01-01T10:00:00.000Z", title = id): TestDocument => ({ id, updatedAt, title });
const ids = (records: { id: string }[]) => records.map((record) => record.id).sort();
const legacyKeys = () => Object.keys(localStorage).filter((key) => key.startsWith("legacy:"));
const databaseNames = async () => (await indexedDB.databases()).map((database) => database.name).sort();

async function start(vault?: Parameters<typeof loadSession>[0]) {
  session = await loadSession(vault);
  documents = createTestDocumentsStorage(session);
  session.registerDocumentsStorage(documents);
  return session;
}

function signIn(uid: string) {
  session.authStore.getState().setTokens(userToken(uid), `refresh-${uid}`);
}

beforeEach(async () => {
  localStorage.clear();
  sessionStorage.clear();
  await deleteAllDatabases();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("scopes", () => {
  it.each([
    { state: { authReady: false, isAuthenticated: true, user: { id: "a" }, anonId: "x" }, scope: null },
    { state: { authReady: true, isAuthenticated: true, user: { id: "a" }, anonId: "x" }, scope: "u:a" },
    { state: { authReady: true, isAuthenticated: true, user: {}, anonId: "x" }, scope: null },
    { state: { authReady: true, isAuthenticated: false, user: null, anonId: "x" }, scope: "anon:x" },
    { state: { authReady: true, isAuthenticated: false, user: null, anonId: null }, scope: "anon:unassigned" },
  ])("$state gives $scope", async ({ state, scope }) => {
    await start();
    expect(session.storageScopeOf(state)).toBe(scope);
  });

  it("without a scope nothing is read or written, even when the unscoped key exists", async () => {
    await start();
    localStorage.setItem("tolvek.documents.v1", "[]");
    expect(session.getScopedItem("tolvek.documents.v1", null)).toBeNull();
    session.setScopedItem("k", null, "v");
    expect(Object.keys(localStorage)).toEqual(["tolvek.documents.v1"]);
  });

  it("writing into an account scope registers it once; anonymous scopes are not registered", async () => {
    await start();
    session.setScopedItem("k", "u:a", "1");
    session.setScopedItem("k2", "u:a", "2");
    session.setScopedItem("k", "anon:x", "3");
    expect(session.readScopeRegistry()).toEqual(["u:a"]);
    localStorage.setItem("tolvek.storage-scope.registry.v1", JSON.stringify(["u:a", 3, null]));
    expect(session.readScopeRegistry()).toEqual(["u:a"]);
  });

  it("finds account scopes in web storage, never in quarantined keys", async () => {
    await start();
    for (const key of ["tolvek.documents.v1:u:a", "x:u:b", "legacy:x:u:c", "x:anon:d", "x:u:e:f"]) localStorage.setItem(key, "1");
    expect(session.findUserScopesInLocalStorage().sort()).toEqual(["u:a", "u:b"]);
  });
});

describe("account moves", () => {
  it("sign out with two drafts, sign in again: the drafts are back and no legacy copy is left", async () => {
    await start();
    const { toastStore } = await import("@/shared/ui");
    session.watchStorageScope();
    signIn("a");
    await seedScopeDocuments("u:a", [doc("d1"), doc("d2")]);
    session.setScopedItem("tolvek.document-activity-links.pending.v1", "u:a", '["h1"]');
    const unsent = '{"d1":{"documentId":"d1","patch":{"htmlContent":"<p>Toux</p>"},"baseVersion":null}}';
    session.setScopedItem("tolvek.documents.unsent.v1", "u:a", unsent);

    await session.signOut();
    expect(toastStore.getState().toasts.at(-1)).toMatchObject({
      title: "Brouillons conservés",
      description: "3 brouillon(s) non synchronisé(s) seront conservés hors ligne et restaurés à votre reconnexion",
    });
    await session.sessionTasksSettled();
    expect(session.getScopedItem("tolvek.documents.v1", "u:a")).toBeNull();
    expect(session.getScopedItem("tolvek.documents.unsent.v1", "u:a")).toBeNull();
    expect(ids(await readDb("legacy:velkaro-tolvek-docs:u:a"))).toEqual(["d1", "d2"]);
    expect(session.readScopeRegistry()).toEqual([]);

    signIn("a");
    await session.sessionTasksSettled();
    expect(ids(await documents.local.list())).toEqual(["d1", "d2"]);
    expect(session.getScopedItem("tolvek.document-activity-links.pending.v1", "u:a")).toBe('["h1"]');
    expect(session.getScopedItem("tolvek.documents.unsent.v1", "u:a")).toBe(unsent);
    expect(legacyKeys()).toEqual([]);
    expect(await databaseNames()).toEqual(["velkaro-tolvek-docs:u:a"]);
  });

  it("switching from A to B sets A's documents aside before B's come back", async () => {
    await start();
    session.watchStorageScope();
    signIn("b");
    await seedScopeDocuments("u:b", [doc("b1")]);
    signIn("a");
    await session.sessionTasksSettled();
    await seedScopeDocuments("u:a", [doc("a1")]);

    const seenAtRestore: string[] = [];
    session.registerSessionParticipant({
      name: "observateur",
      afterRestore: async (scope) => {
        seenAtRestore.push(`${scope} ${localStorage.getItem("legacy:tolvek.documents.v1:u:a") ? "A quarantined" : "A live"}`);
      },
    });
    signIn("b");
    await session.sessionTasksSettled();

    expect(seenAtRestore).toEqual(["u:b A quarantined"]);
    expect(ids(await documents.local.list())).toEqual(["b1"]);
    expect(ids(await readDb("legacy:velkaro-tolvek-docs:u:a"))).toEqual(["a1"]);
    expect(documents.events.indexOf("purge u:a")).toBeLessThan(documents.events.lastIndexOf("push local documents"));
  });

  it("a restore whose copy cannot be read back keeps the quarantined source", async () => {
    await start();
    session.watchStorageScope();
    signIn("a");
    await seedScopeDocuments("u:a", [doc("d1")]);
    session.authStore.getState().logout();
    await session.sessionTasksSettled();

    documents.loseNextPut();
    signIn("a");
    await session.sessionTasksSettled();
    expect(console.warn).toHaveBeenCalledWith(
      "[tolvek] restauration du compte",
      expect.objectContaining({ message: "restauration du compte non vérifiée" }),
    );
    expect(ids(await readDb("legacy:velkaro-tolvek-docs:u:a"))).toEqual(["d1"]);
    expect(localStorage.getItem("legacy:tolvek.documents.v1:u:a")).not.toBeNull();

    // The next sign-in tries again and completes.
    session.authStore.getState().logout();
    signIn("a");
    await session.sessionTasksSettled();
    expect(ids(await documents.local.list())).toEqual(["d1"]);
    expect(legacyKeys()).toEqual([]);
  });

  it.each([
    { name: "documents", withDocuments: true, withLinks: false },
    { name: "history links", withDocuments: false, withLinks: true },
  ])("a quarantine of $name that cannot be verified leaves the account's live data in place", async ({ withDocuments, withLinks }) => {
    await start();
    session.watchStorageScope();
    signIn("a");
    session.registerUserScope("u:a");
    if (withDocuments) await seedScopeDocuments("u:a", [doc("d1")]);
    if (withLinks) session.setScopedItem("tolvek.document-activity-links.v1", "u:a", '{"r1":{}}');
    documents.putStoredDocuments = async () => undefined;
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith("legacy:")) throw new DOMException("plein", "QuotaExceededError");
      setItem.call(this, key, value);
    });

    session.authStore.getState().logout();
    await session.sessionTasksSettled();
    expect(console.warn).toHaveBeenCalledWith("[tolvek] quarantaine du compte impossible, données conservées", expect.anything());
    if (withDocuments) expect(ids(await readDb("velkaro-tolvek-docs:u:a"))).toEqual(["d1"]);
    if (withLinks) expect(session.getScopedItem("tolvek.document-activity-links.v1", "u:a")).toBe('{"r1":{}}');
    expect(session.readScopeRegistry()).toEqual(["u:a"]);
  });

  it("a quarantine merges with an earlier one: newest version per id, links merged, pending joined", async () => {
    await start();
    localStorage.setItem("legacy:tolvek.documents.v1:u:a", JSON.stringify([doc("d1", "2025-01-02"), doc("d0")]));
    localStorage.setItem("legacy:tolvek.document-activity-links.v1:u:a", '{"r1":"ancien","r2":"garde"}');
    localStorage.setItem("legacy:tolvek.document-activity-links.pending.v1:u:a", '["h1","h2"]');
    localStorage.setItem("legacy:tolvek:ambient-widget-deliver-pending:u:a", "ancienne livraison");
    localStorage.setItem("legacy:tolvek.documents.unsent.v1:u:a", '{"d0":"ancien texte","d1":"ancien texte"}');
    await seedScopeDocuments("u:a", [doc("d1", "2025-01-01"), doc("d2")]);
    session.setScopedItem("tolvek.document-activity-links.v1", "u:a", '{"r1":"nouveau"}');
    session.setScopedItem("tolvek.document-activity-links.pending.v1", "u:a", '["h2","h3"]');
    session.setScopedItem("tolvek:ambient-widget-deliver-pending", "u:a", "pas du json");
    session.setScopedItem("tolvek.documents.unsent.v1", "u:a", '{"d1":"nouveau texte"}');

    await session.quarantineScope("logout", "u:a");
    const quarantined = await readDb("legacy:velkaro-tolvek-docs:u:a");
    expect(quarantined.map((record) => [record.id, record.updatedAt]).sort()).toEqual([
      ["d0", "2025-01-01T10:00:00.000Z"],
      ["d1", "2025-01-02"],
      ["d2", "2025-01-01T10:00:00.000Z"],
    ]);
    expect(JSON.parse(localStorage.getItem("legacy:tolvek.document-activity-links.v1:u:a")!)).toEqual({ r1: "nouveau", r2: "garde" });
    expect(JSON.parse(localStorage.getItem("legacy:tolvek.document-activity-links.pending.v1:u:a")!)).toEqual(["h1", "h2", "h3"]);
    expect(localStorage.getItem("legacy:tolvek:ambient-widget-deliver-pending:u:a")).toBe("pas du json");
    expect(JSON.parse(localStorage.getItem("legacy:tolvek.documents.unsent.v1:u:a")!)).toEqual({ d0: "ancien texte", d1: "nouveau texte" });
    expect(Object.keys(localStorage).filter((key) => key.endsWith(":u:a") && !key.startsWith("legacy:"))).toEqual([]);
  });

  it("clears the leaving account's memory in order, with the session keys and the pairing", async () => {
    await start();
    session.registerSessionParticipant({ name: "historique", clearMemory: () => documents.events.push("clear history cache") });
    session.watchStorageScope();
    signIn("a");
    sessionStorage.setItem("tolvek:ambient-recover", "1");
    sessionStorage.setItem("tolvek.authReturnTo", "/documents");
    localStorage.setItem("tolvek.remote-pairing.v1", "{}");
    localStorage.setItem("tolvek-workspace-id", "w");
    documents.events.length = 0;

    session.authStore.getState().logout();
    await session.sessionTasksSettled();
    expect(documents.events.slice(0, 4)).toEqual([
      "reset documents memory",
      "reset documents availability",
      "clear history cache",
      "clear documents list",
    ]);
    expect(sessionStorage.length).toBe(0);
    expect(localStorage.getItem("tolvek.remote-pairing.v1")).toBeNull();
    expect(localStorage.getItem("tolvek-workspace-id")).toBeNull();
  });
});

describe("start-up", () => {
  const signedInRecord = (uid: string) =>
    localStorage.setItem("tolvek-auth", JSON.stringify({ version: 0, state: { user: { id: uid }, isAuthenticated: true } }));
  const vaultWith = (accessToken: string) => {
    let held: { accessToken: string; refreshToken: string } | null = { accessToken, refreshToken: "r" };
    return {
      load: async () => held,
      store: async (tokens: { accessToken: string; refreshToken: string }) => {
        held = tokens;
      },
      clear: async () => {
        held = null;
      },
    };
  };

  it("without network, a stored session with an expired token stays signed in and keeps its data", async () => {
    signedInRecord("a");
    await seedScopeDocuments("u:a", [doc("d1")]);
    await start(vaultWith(userToken("a", -60)));
    fake.on("POST", "/auth/refresh-token", { networkError: true });
    expect(session.authStore.getState().authReady).toBe(false);

    await session.initSession();
    await session.sessionTasksSettled();
    expect(session.authStore.getState()).toMatchObject({ isAuthenticated: true, authReady: true });
    expect(session.currentStorageScope()).toBe("u:a");
    expect(ids(await documents.local.list())).toEqual(["d1"]);
    expect(legacyKeys()).toEqual([]);
  });

  it("the login check of a page still loading its tokens never sets the account's data aside", async () => {
    signedInRecord("a");
    await seedScopeDocuments("u:a", [doc("d1")]);
    const release = deferred<void>();
    const slowVault = vaultWith(userToken("a", -60));
    const load = slowVault.load;
    slowVault.load = async () => {
      await release.promise;
      return load();
    };
    session = await loadSession(slowVault, { waitForTokens: false });
    documents = createTestDocumentsStorage(session);
    session.registerDocumentsStorage(documents);
    fake.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: userToken("a"), refresh_token: "r-2" } });

    const started = session.initSession();
    expect(session.currentStorageScope()).toBe("u:a");
    release.resolve();
    await started;
    await session.sessionTasksSettled();
    expect(session.authStore.getState()).toMatchObject({ isAuthenticated: true, authReady: true });
    expect(ids(await readDb("velkaro-tolvek-docs:u:a"))).toEqual(["d1"]);
    expect(documents.events).not.toContain("purge u:a");
    expect(documents.events).not.toContain("clear documents list");
  });

  it("a refused stored session signs out and sets the account's data aside", async () => {
    signedInRecord("a");
    localStorage.setItem("anon_id", "x");
    await seedScopeDocuments("u:a", [doc("d1")]);
    await start(vaultWith(userToken("a", -60)));
    fake.on("POST", "/auth/refresh-token", { status: 401 });

    await session.initSession();
    await session.sessionTasksSettled();
    expect(session.currentStorageScope()).toBe("anon:x");
    expect(ids(await readDb("legacy:velkaro-tolvek-docs:u:a"))).toEqual(["d1"]);
  });

  it("sets aside the data of another account that never signed out", async () => {
    localStorage.setItem("anon_id", "x");
    await seedScopeDocuments("u:b", [doc("b1")]);
    localStorage.setItem("tolvek.storage-scope.registry.v1", '["u:b"]');
    sessionStorage.setItem("tolvek:ambient-recover", "consultation en cours");
    await start();

    await session.initSession();
    await session.sessionTasksSettled();
    expect(ids(await readDb("legacy:velkaro-tolvek-docs:u:b"))).toEqual(["b1"]);
    expect(await databaseNames()).toEqual(["legacy:velkaro-tolvek-docs:u:b"]);
    expect(session.readScopeRegistry()).toEqual([]);
    expect(sessionStorage.getItem("tolvek:ambient-recover")).toBe("consultation en cours");
  });

  it("moves pre-scope data under legacy: once, a differing copy going to a second name", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_000);
    localStorage.setItem("tolvek.documents.v1", JSON.stringify([doc("old1")]));
    localStorage.setItem("legacy:tolvek.documents.v1", "copie différente");
    localStorage.setItem("tolvek.document-activity-links.v1", "{}");
    await putDb("velkaro-tolvek-docs", [doc("old2")]);
    await start();

    await session.initSession();
    expect(localStorage.getItem("legacy:tolvek.documents.v1")).toBe("copie différente");
    expect(localStorage.getItem("legacy:tolvek.documents.v1#1700000000000")).toBe(JSON.stringify([doc("old1")]));
    expect(localStorage.getItem("legacy:tolvek.document-activity-links.v1")).toBe("{}");
    expect(localStorage.getItem("tolvek.documents.v1")).toBeNull();
    expect(ids(await readDb("legacy:velkaro-tolvek-docs"))).toEqual(["old2"]);
    expect(await databaseNames()).toEqual(["legacy:velkaro-tolvek-docs"]);
    expect(localStorage.getItem("tolvek.storage-scope.migrated.v1")).not.toBeNull();
  });

  it("secondary windows only wait for the tokens and never move data", async () => {
    signedInRecord("a");
    localStorage.setItem("tolvek.documents.v1", "[]");
    await start(vaultWith(userToken("a", -60)));
    await session.initSession({ secondaryWindow: true });
    expect(session.authStore.getState().authReady).toBe(true);
    expect(localStorage.getItem("tolvek.documents.v1")).toBe("[]");
    expect(fake.calls).toHaveLength(0);

    // A sign-out seen by the widget leaves the account's data to the main window.
    await seedScopeDocuments("u:a", [doc("a1")]);
    session.authStore.getState().logout();
    await session.sessionTasksSettled();
    expect(legacyKeys()).toEqual([]);
    expect(ids(await readDb("velkaro-tolvek-docs:u:a"))).toEqual(["a1"]);
  });
});

describe("unassigned anonymous data", () => {
  it("is adopted by the first anonymous id: moved, kept when the target exists, documents merged", async () => {
    await start();
    session.watchStorageScope();
    expect(session.currentStorageScope()).toBe("anon:unassigned");
    localStorage.setItem("k.moved:anon:unassigned", "nouveau");
    localStorage.setItem("k.kept:anon:unassigned", "abandonné");
    localStorage.setItem("k.kept:anon:x", "gardé");
    localStorage.setItem("tolvek.documents.v1:anon:unassigned", JSON.stringify([doc("d1", "2025-02-01"), doc("d2")]));
    localStorage.setItem("tolvek.documents.v1:anon:x", JSON.stringify([doc("d1")]));
    await putDb("velkaro-tolvek-docs:anon:unassigned", [doc("d3")]);

    session.authStore.setState({ anonId: "x" });
    await vi.waitFor(async () => expect(await databaseNames()).toEqual(["velkaro-tolvek-docs:anon:x"]));
    expect(localStorage.getItem("k.moved:anon:x")).toBe("nouveau");
    expect(localStorage.getItem("k.kept:anon:x")).toBe("gardé");
    expect(JSON.parse(localStorage.getItem("tolvek.documents.v1:anon:x")!)).toEqual([doc("d1"), doc("d2")]);
    expect(Object.keys(localStorage).filter((key) => key.endsWith(":anon:unassigned"))).toEqual([]);
    expect(ids(await readDb("velkaro-tolvek-docs:anon:x"))).toEqual(["d3"]);
  });

  it("library snapshots are merged by the library store, and both kept when it cannot read them", async () => {
    await start();
    session.watchStorageScope();
    localStorage.setItem("tolvek.local-library.v1:anon:unassigned", "source");
    localStorage.setItem("tolvek.local-library.v1:anon:x", "cible");
    localStorage.setItem("tolvek.local-library.v2:anon:unassigned", "illisible");
    localStorage.setItem("tolvek.local-library.v2:anon:x", "cible2");
    session.registerLibraryStorage({
      resetMemory: () => undefined,
      purgeScope: async () => undefined,
      attachLegacyStash: async () => undefined,
      mergeSnapshotStashes: (target, source) => (source === "illisible" ? null : `${target}+${source}`),
    });
    session.authStore.setState({ anonId: "x" });
    await vi.waitFor(() => expect(localStorage.getItem("tolvek.local-library.v1:anon:x")).toBe("cible+source"));
    expect(localStorage.getItem("tolvek.local-library.v1:anon:unassigned")).toBeNull();
    expect(localStorage.getItem("tolvek.local-library.v2:anon:unassigned")).toBe("illisible");
    expect(localStorage.getItem("tolvek.local-library.v2:anon:x")).toBe("cible2");
  });
});

describe("legacy drafts", () => {
  it("go to an account only on its user's word, and leave the quarantine then", async () => {
    localStorage.setItem("legacy:tolvek.documents.v1", JSON.stringify([doc("l1"), doc("l2", "2025-01-01")]));
    await putDb("legacy:velkaro-tolvek-docs", [doc("l2", "2025-03-01"), doc("l3")]);
    await start();
    expect(await session.countLegacyDrafts()).toBe(3);
    expect((await session.selectLegacyDraftsToRecover([], { userConfirmed: true })).recovered).toEqual([]);

    signIn("a");
    const chosen = await session.selectLegacyDraftsToRecover(["l1"], { userConfirmed: false });
    expect(ids(chosen.recovered)).toEqual(["l1"]);
    expect(ids(chosen.remainingInQuarantine)).toEqual(["l2", "l3"]);

    const all = await session.selectLegacyDraftsToRecover([], { userConfirmed: true });
    expect(await session.adoptLegacyDrafts(all.recovered)).toBe(3);
    const adopted = await documents.local.list();
    expect(adopted.map((record) => [record.id, record.updatedAt]).sort()).toEqual([
      ["l1", "2025-01-01T10:00:00.000Z"],
      ["l2", "2025-03-01"],
      ["l3", "2025-01-01T10:00:00.000Z"],
    ]);
    expect(localStorage.getItem("legacy:tolvek.documents.v1")).toBeNull();
    expect(await readDb("legacy:velkaro-tolvek-docs")).toEqual([]);
  });
});

describe("runSessionTask", () => {
  it("runs tasks one after another; a failure reaches its caller and blocks nobody", async () => {
    await start();
    const order: string[] = [];
    const slow = session.runSessionTask(async () => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      order.push("lent");
      return 1;
    });
    const failing = session.runSessionTask(() => {
      order.push("échec");
      throw new Error("raté");
    });
    const last = session.runSessionTask(() => {
      order.push("dernier");
      return 3;
    });
    await expect(slow).resolves.toBe(1);
    await expect(failing).rejects.toThrow("raté");
    await expect(last).resolves.toBe(3);
    expect(order).toEqual(["lent", "échec", "dernier"]);
  });
});

describe("device and surface", () => {
  it.each([
    { local: "id-local", session: null, expected: "id-local" },
    { local: null, session: "id-session", expected: "id-session" },
    { local: "id-local", session: "id-session", expected: "id-local" },
  ])("device id from local $local / session $session", async ({ local, session: inSession, expected }) => {
    if (local) localStorage.setItem("tolvek_device_instance_id", local);
    if (inSession) sessionStorage.setItem("tolvek_device_instance_id", inSession);
    await start();
    expect(session.getDeviceInstanceId()).toBe(expected);
    expect(localStorage.getItem("tolvek_device_instance_id")).toBe(expected);
    expect(sessionStorage.getItem("tolvek_device_instance_id")).toBe(expected);
  });

  it("a new installation gets one id, kept for the page and written to both storages", async () => {
    await start();
    const id = session.getDeviceInstanceId();
    localStorage.clear();
    expect(session.getDeviceInstanceId()).toBe(id);
    expect(sessionStorage.getItem("tolvek_device_instance_id")).toBe(id);
  });

  it("capabilities follow the bridge as soon as it appears", async () => {
    await start();
    expect([session.getDeviceKind(), session.platformCapabilities.tray, session.platformCapabilities.clipboardDelivery]).toEqual([
      "web",
      false,
      true,
    ]);
    (globalThis as Record<string, unknown>).__TOLVEK_BRIDGE__ = {};
    try {
      expect([session.getDeviceKind(), session.platformCapabilities.tray, session.platformCapabilities.clipboardDelivery]).toEqual([
        "desktop",
        true,
        false,
      ]);
    } finally {
      delete (globalThis as Record<string, unknown>).__TOLVEK_BRIDGE__;
    }
  });

  it.each([
    ["/documents/abc-1", "/documents/abc-1"],
    ["/", "/"],
    ["//autre.exemple/chemin", "/secours"],
    ["https://autre.exemple/", "/secours"],
    ["/documents?x=1", "/secours"],
  ])("return path %j comes back as %j", async (path, expected) => {
    await start();
    session.rememberAuthReturnTo(path);
    expect(session.consumeAuthReturnTo("/secours")).toBe(expected);
    expect(session.consumeAuthReturnTo("/secours")).toBe("/secours");
  });
});
