import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeFetch, type FakeFetch, type Reply } from "@/shared/session/__tests__/fake-fetch";
import { deleteAllDatabases } from "@/shared/session/__tests__/indexeddb-documents";
import { loadSession, type LoadedSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

type Documents = typeof import("../testing");

let fake: FakeFetch;
let session: LoadedSession;
let documents: Documents;

async function load({ user }: { user: string | null }) {
  session = await loadSession();
  if (user) session.authStore.getState().setTokens(userToken(user), `r-${user}`);
  documents = await import("../testing");
  return documents;
}

const server = (id: string, patch: Record<string, unknown> = {}) => ({
  id,
  document_type: "tolvek",
  title: `Titre ${id}`,
  text_content: `texte ${id}`,
  html_content: `<p>texte ${id}</p>`,
  created_at: "2024-05-01T10:00:00.000Z",
  updated_at: "2024-05-01T10:00:00.000Z",
  status: "ready",
  ...patch,
});

beforeEach(async () => {
  localStorage.clear();
  await deleteAllDatabases();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("localDocumentStore", () => {
  it("keeps documents of the scope in IndexedDB and the snapshot, draft exactly while the body is empty", async () => {
    const { localDocumentStore, readStoredDocuments, parseDocumentList } = await load({ user: null });
    const empty = await localDocumentStore.create({ title: "   " });
    const dictated = await localDocumentStore.create({ title: "Lettre", htmlContent: "<p>Cher confrère</p>" });
    expect([empty.title, empty.status, empty.htmlContent]).toEqual(["Sans titre", "draft", "<p></p>"]);
    expect([dictated.textContent, dictated.status]).toEqual(["Cher confrère", "ready"]);

    const scope = session.currentStorageScope()!;
    expect((await readStoredDocuments(session.documentsDbName(scope))).map((r) => r.id).sort()).toEqual([empty.id, dictated.id].sort());
    expect(parseDocumentList(localStorage.getItem(`tolvek.documents.v1:${scope}`))).toHaveLength(2);

    const emptied = await localDocumentStore.update(dictated.id, { htmlContent: "<p> </p>" });
    expect(emptied.status).toBe("draft");
    expect(emptied.title).toBe("Lettre");
    await expect(localDocumentStore.update("inconnu", { title: "x" })).rejects.toThrow("Document introuvable");
  });

  it("lists newest first and filters by title and text", async () => {
    const { localDocumentStore } = await load({ user: null });
    const at = (iso: string, title: string, text: string) =>
      localDocumentStore.put({
        id: title,
        documentType: "tolvek",
        title,
        textContent: text,
        htmlContent: `<p>${text}</p>`,
        createdAt: iso,
        updatedAt: iso,
        status: "ready",
      });
    await at("2024-01-01T00:00:00.000Z", "Ancien", "angine");
    await at("2024-03-01T00:00:00.000Z", "Récent", "Entorse");
    await at("2024-02-01T00:00:00.000Z", "Milieu", "angine blanche");
    expect((await localDocumentStore.list()).map((r) => r.title)).toEqual(["Récent", "Milieu", "Ancien"]);
    expect((await localDocumentStore.list({ search: "  ANGINE " })).map((r) => r.title)).toEqual(["Milieu", "Ancien"]);
    expect((await localDocumentStore.list({ search: "récent" })).map((r) => r.title)).toEqual(["Récent"]);
  });

  it("reads the snapshot when IndexedDB fails, and refuses a write kept nowhere", async () => {
    const { localDocumentStore } = await load({ user: null });
    const scope = session.currentStorageScope()!;
    localStorage.setItem(`tolvek.documents.v1:${scope}`, JSON.stringify([{ id: "snap", title: "Copie", htmlContent: "<p>gardé</p>" }]));
    vi.spyOn(indexedDB, "open").mockImplementation(() => {
      throw new Error("IndexedDB refusée");
    });
    expect((await localDocumentStore.list()).map((r) => r.textContent)).toEqual(["gardé"]);

    // IndexedDB fails but the snapshot holds the write: it counts as saved.
    const saved = await localDocumentStore.create({ title: "Note", htmlContent: "<p>a</p>" });
    expect(localStorage.getItem(`tolvek.documents.v1:${scope}`)).toContain(saved.id);

    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("plein", "QuotaExceededError");
    });
    await expect(localDocumentStore.create({ title: "Perdu", htmlContent: "<p>b</p>" })).rejects.toThrow(documents.LOCAL_SAVE_FAILED);
    expect((await localDocumentStore.list()).map((r) => r.title).sort()).toEqual(["Copie", "Note"]);
  });

  it("a write that only one of the two copies took is still there at the next load, newest version first", async () => {
    const { localDocumentStore } = await load({ user: null });
    const scope = session.currentStorageScope()!;
    const refuseDatabase = () =>
      vi.spyOn(IDBObjectStore.prototype, "put").mockImplementation(() => {
        throw new DOMException("plein", "QuotaExceededError");
      });
    const refuseSnapshot = () =>
      vi.spyOn(Storage.prototype, "setItem").mockImplementation((key) => {
        if (String(key).startsWith("tolvek.documents.v1:")) throw new DOMException("plein", "QuotaExceededError");
      });
    const reload = async () => {
      localDocumentStore.resetMemory();
      return new Map((await localDocumentStore.list()).map((record) => [record.id, record.textContent]));
    };

    // Each write a second later than the one before, so that versions never tie.
    vi.useFakeTimers({ toFake: ["Date"], now: new Date("2024-06-01T08:00:00.000Z") });
    const later = () => vi.setSystemTime(Date.now() + 1_000);
    const base = await localDocumentStore.create({ title: "Courrier", htmlContent: "<p>version 1</p>" });
    for (const [refusing, refuse] of [
      ["IndexedDB", refuseDatabase],
      ["snapshot", refuseSnapshot],
    ] as const) {
      later();
      const spy = refuse();
      const created = await localDocumentStore.create({ title: `Refus ${refusing}`, htmlContent: `<p>sans ${refusing}</p>` });
      later();
      const updated = await localDocumentStore.update(base.id, { htmlContent: `<p>après refus ${refusing}</p>` });
      spy.mockRestore();

      const loaded = await reload();
      expect(loaded.get(created.id), refusing).toBe(`sans ${refusing}`);
      expect(loaded.get(base.id), refusing).toBe(updated.textContent);
    }

    // The next full rewrite of the snapshot, from what was loaded, keeps them all.
    await localDocumentStore.create({ title: "Encore", htmlContent: "<p>c</p>" });
    vi.useRealTimers();
    const snapshot = documents.parseDocumentList(localStorage.getItem(`tolvek.documents.v1:${scope}`));
    expect(snapshot.map((record) => record.title).sort()).toEqual(["Courrier", "Encore", "Refus IndexedDB", "Refus snapshot"]);
  });

  it("a delete that one of the two copies refuses fails and changes nothing; a delete both take stays deleted", async () => {
    const { localDocumentStore, readStoredDocuments } = await load({ user: null });
    const scope = session.currentStorageScope()!;
    const refusals = {
      IndexedDB: () =>
        vi.spyOn(IDBObjectStore.prototype, "delete").mockImplementation(() => {
          throw new DOMException("refusé", "InvalidStateError");
        }),
      snapshot: () =>
        vi.spyOn(Storage.prototype, "setItem").mockImplementation((key) => {
          if (String(key).startsWith("tolvek.documents.v1:")) throw new DOMException("plein", "QuotaExceededError");
        }),
    };
    const reloadIds = async () => {
      localDocumentStore.resetMemory();
      return (await localDocumentStore.list()).map((record) => record.id);
    };
    const record = await localDocumentStore.create({ title: "Courrier", htmlContent: "<p>à garder</p>" });
    for (const [refusing, refuse] of Object.entries(refusals)) {
      const spy = refuse();
      await expect(localDocumentStore.delete(record.id), refusing).rejects.toThrow(documents.LOCAL_DELETE_FAILED);
      expect(
        (await localDocumentStore.list()).map((r) => r.id),
        refusing,
      ).toEqual([record.id]);
      spy.mockRestore();
      expect(await reloadIds(), refusing).toEqual([record.id]);
      expect(
        (await readStoredDocuments(session.documentsDbName(scope))).map((r) => r.id),
        refusing,
      ).toEqual([record.id]);
    }

    await localDocumentStore.delete(record.id);
    expect(await reloadIds()).toEqual([]);
  });

  it("two partial updates at once both land", async () => {
    const { localDocumentStore } = await load({ user: null });
    const record = await localDocumentStore.create({ title: "Avant", htmlContent: "<p>avant</p>" });
    await Promise.all([
      localDocumentStore.update(record.id, { title: "Compte rendu" }),
      localDocumentStore.update(record.id, { htmlContent: "<p>dicté</p>" }),
    ]);
    localDocumentStore.resetMemory();
    expect(await localDocumentStore.get(record.id)).toMatchObject({
      title: "Compte rendu",
      htmlContent: "<p>dicté</p>",
      textContent: "dicté",
    });
  });

  it("loads the new scope's records when the account changes during hydration", async () => {
    const { localDocumentStore, putStoredDocuments } = await load({ user: "u1" });
    const record = (id: string) => ({
      id,
      documentType: "tolvek",
      title: id,
      textContent: "",
      htmlContent: "<p></p>",
      createdAt: "",
      updatedAt: "",
      status: "draft" as const,
    });
    await putStoredDocuments("velkaro-tolvek-docs:u:u1", [record("de-u1")]);
    await putStoredDocuments("velkaro-tolvek-docs:u:u2", [record("de-u2")]);
    const listed = localDocumentStore.list();
    session.authStore.getState().setTokens(userToken("u2"), "r-u2");
    expect((await listed).map((r) => r.id)).toEqual(["de-u2"]);
  });

  it("refuses to write without a storage scope", async () => {
    const { localDocumentStore } = await load({ user: null });
    session.authStore.setState({ authReady: false });
    await expect(localDocumentStore.create({ title: "x" })).rejects.toThrow("Identité non confirmée : écriture locale refusée");
    expect(await localDocumentStore.list()).toEqual([]);
  });
});

describe("documentRepository", () => {
  it.each([404, 405, 501])("switches to the local store after a %i to a list, until the account switch", async (status) => {
    const { documentRepository, resetDocumentsApiAvailability } = await load({ user: "u1" });
    fake.on("GET", "/api/v1/documents", { status });
    expect(await documentRepository.list()).toEqual([]);
    const created = await documentRepository.create({ title: "Local", htmlContent: "<p>ici</p>" });
    expect(fake.callsTo("POST", "/api/v1/documents")).toHaveLength(0);
    expect((await documentRepository.list()).map((r) => r.id)).toEqual([created.id]);
    expect(fake.callsTo("GET", "/api/v1/documents")).toHaveLength(1);

    resetDocumentsApiAvailability();
    fake.on("GET", "/api/v1/documents", { status: 200, body: { documents: [server("s1")] } });
    expect((await documentRepository.list()).map((r) => r.id)).toEqual(["s1"]);
  });

  it.each([
    {
      operation: "update",
      method: "PUT",
      run: (repo: Documents["documentRepository"]) => repo.update("s1", { title: "t", htmlContent: "<p>x</p>" }),
    },
    { operation: "delete", method: "DELETE", run: (repo: Documents["documentRepository"]) => repo.delete("s1") },
  ])('a 404 on one document\'s $operation answers "Document introuvable" and keeps the backend in use', async ({ method, run }) => {
    const { documentRepository, isDocumentsApiUnavailable } = await load({ user: "u1" });
    fake.on(method, "/api/v1/documents/s1", { status: 404, text: "not found" });
    await expect(run(documentRepository)).rejects.toMatchObject({ status: 404, message: "Document introuvable" });
    expect(isDocumentsApiUnavailable()).toBe(false);

    fake.on("POST", "/api/v1/documents", { status: 201, body: server("s2") });
    expect((await documentRepository.create({ title: "Suivant" })).id).toBe("s2");
  });

  it.each([405, 501])("a %i to one document's update means no endpoint: the update is made locally", async (status) => {
    const { documentRepository, localDocumentStore, isDocumentsApiUnavailable } = await load({ user: "u1" });
    const local = await localDocumentStore.create({ title: "Brouillon", htmlContent: "<p>a</p>" });
    fake.on("PUT", `/api/v1/documents/${local.id}`, { status });
    fake.on("GET", `/api/v1/documents/${local.id}`, { status });
    expect(await documentRepository.update(local.id, { htmlContent: "<p>b</p>" })).toMatchObject({ title: "Brouillon", textContent: "b" });
    expect(isDocumentsApiUnavailable()).toBe(true);
  });

  it("passes a 404 on one document and other failures to the caller", async () => {
    const { documentRepository, isDocumentsApiUnavailable } = await load({ user: "u1" });
    fake.on("GET", "/api/v1/documents/a%2Fb", { status: 404, text: "introuvable" });
    await expect(documentRepository.get("a/b")).rejects.toMatchObject({ status: 404 });
    fake.on("GET", "/api/v1/documents", { status: 500 });
    await expect(documentRepository.list()).rejects.toMatchObject({ status: 500 });
    expect(isDocumentsApiUnavailable()).toBe(false);
  });

  it("works locally for an anonymous user without calling the backend; a missing id is a 404", async () => {
    const { documentRepository } = await load({ user: null });
    const created = await documentRepository.create({});
    expect(await documentRepository.get(created.id)).toMatchObject({ title: "Sans titre", htmlContent: "<p></p>" });
    await expect(documentRepository.get("absent")).rejects.toMatchObject({ status: 404, message: "Document introuvable" });
    expect(fake.calls).toEqual([]);
  });

  it("lists with the type and the search, filtered once more", async () => {
    const { documentRepository } = await load({ user: "u1" });
    fake.on("GET", "/api/v1/documents", {
      status: 200,
      body: [server("s1", { title: "Angine" }), server("s2", { title: "Entorse", text_content: "cheville" })],
    });
    expect((await documentRepository.list({ search: " angine " })).map((r) => r.id)).toEqual(["s1"]);
    expect(fake.calls[0]!.path).toBe("/api/v1/documents?document_type=tolvek&search=angine");
  });

  it("completes a partial update from the current record and publishes it", async () => {
    const { documentRepository } = await load({ user: "u1" });
    const { subscribeDataEvents } = await import("@/features/remote/testing");
    const events: unknown[] = [];
    subscribeDataEvents((event) => events.push(event));
    fake.on("GET", "/api/v1/documents/s1", { status: 200, body: server("s1", { title: "Lettre" }) });
    fake.on("PUT", "/api/v1/documents/s1", { status: 200, body: server("s1", { title: "Lettre", html_content: "<p>neuf</p>" }) });
    const saved = await documentRepository.update("s1", { textContent: "neuf" });
    expect(fake.callsTo("PUT", "/api/v1/documents/s1")[0]!.body).toEqual({
      document_type: "tolvek",
      title: "Lettre",
      text_content: "neuf",
      html_content: "<p>texte s1</p>",
    });
    expect(events).toEqual([{ type: "document.updated", document: saved }]);
  });

  it.each([
    { leftOut: "body", patch: { title: "Lettre" } },
    { leftOut: "title", patch: { htmlContent: "<p>dicté</p>", textContent: "dicté" } },
  ])("a partial update whose read fails fails too and writes nothing (the $leftOut left out)", async ({ patch }) => {
    const { documentRepository } = await load({ user: "u1" });
    fake.on("GET", "/api/v1/documents/s1", { status: 503, text: "indisponible" }, { networkError: true });
    fake.on("PUT", "/api/v1/documents/s1", { status: 200, body: server("s1") });
    await expect(documentRepository.update("s1", patch)).rejects.toMatchObject({ status: 503 });
    await expect(documentRepository.update("s1", patch)).rejects.toBeInstanceOf(TypeError);
    expect(fake.callsTo("PUT", "/api/v1/documents/s1")).toEqual([]);
  });

  it("runs the writes of one document one after another, so that two partial updates both land", async () => {
    const { documentRepository } = await load({ user: "u1" });
    // A backend that holds one record and answers each call a little later.
    let stored = server("s1", { title: "Sans titre", html_content: "<p>avant</p>" });
    const later = (answer: () => unknown) => () =>
      new Promise<Response>((resolve) => setTimeout(() => resolve(new Response(JSON.stringify(answer()), { status: 200 })), 5));
    fake.on(
      "GET",
      "/api/v1/documents/s1",
      later(() => stored),
    );
    fake.on(
      "PUT",
      "/api/v1/documents/s1",
      later(() => {
        const body = fake.callsTo("PUT", "/api/v1/documents/s1").at(-1)!.body as Record<string, unknown>;
        stored = { ...stored, ...body };
        return stored;
      }),
    );
    // The auto-titler names the document while the page saves its body; each reads what the other left out.
    await Promise.all([
      documentRepository.update("s1", { title: "Lettre au confrère" }),
      documentRepository.update("s1", { htmlContent: "<p>dicté</p>" }),
    ]);
    expect(stored).toMatchObject({ title: "Lettre au confrère", html_content: "<p>dicté</p>" });
    expect(fake.calls.map((call) => call.method)).toEqual(["GET", "PUT", "GET", "PUT"]);
  });

  it("a creation may name its id: the backend receives it, and an id that exists is a 409, locally too", async () => {
    const local = (await load({ user: null })).documentRepository;
    expect((await local.create({ id: "ici" })).id).toBe("ici");
    await expect(local.create({ id: "ici", title: "Autre" })).rejects.toMatchObject({ status: 409 });
    expect(await local.list()).toHaveLength(1);

    const { documentRepository } = await load({ user: "u1" });
    fake.on("POST", "/api/v1/documents", { status: 201, body: server("choisi") }, { status: 409, text: '{"code":"CONFLICT"}' });
    expect((await documentRepository.create({ id: "choisi", title: "Sans titre" })).id).toBe("choisi");
    expect(fake.callsTo("POST", "/api/v1/documents")[0]!.body).toMatchObject({ id: "choisi", title: "Sans titre" });
    await expect(documentRepository.create({ id: "choisi" })).rejects.toMatchObject({ status: 409 });
  });

  it("creates locally when the network fails after the user became anonymous", async () => {
    const { documentRepository } = await load({ user: "u1" });
    fake.on("POST", "/api/v1/documents", () => {
      session.authStore.getState().logout();
      throw new TypeError("Failed to fetch");
    });
    const created = await documentRepository.create({ title: "Sauvé" });
    expect(created.title).toBe("Sauvé");
    expect(await documentRepository.get(created.id)).toMatchObject({ title: "Sauvé" });

    await load({ user: "u1" });
    fake.on("POST", "/api/v1/documents", { networkError: true });
    await expect(documents.documentRepository.create({ title: "x" })).rejects.toBeInstanceOf(TypeError);
  });
});

describe("pushLocalDocumentsToServer", () => {
  // Drafts kept in the account's scope (written while the endpoint was missing, or restored after sign-in).
  async function withLocalDrafts(ids: string[]) {
    await load({ user: "u1" });
    for (const [index, id] of ids.entries()) {
      await documents.localDocumentStore.put({
        id,
        documentType: "tolvek",
        title: id,
        textContent: id,
        htmlContent: `<p>${id}</p>`,
        createdAt: "2024-01-01T00:00:00.000Z",
        updatedAt: `2024-01-0${index + 1}T00:00:00.000Z`,
        status: "ready",
      });
    }
  }

  it("uploads each draft, replaces on 409, keeps a failed one and goes on", async () => {
    await withLocalDrafts(["a", "b", "c"]);
    fake.on(
      "POST",
      "/api/v1/documents",
      { status: 409, text: '{"code":"CONFLICT"}' },
      { networkError: true },
      { status: 201, body: server("a") },
    );
    fake.on("PUT", "/api/v1/documents/c", { status: 200, body: server("c") });
    // Newest first: c (409 → PUT), b (network failure, kept), a (created).
    expect(await documents.pushLocalDocumentsToServer()).toEqual({ pushed: 2, kept: 1 });
    expect(fake.callsTo("PUT", "/api/v1/documents/c")[0]!.body).toEqual(fake.callsTo("POST", "/api/v1/documents")[0]!.body);
    expect(fake.callsTo("POST", "/api/v1/documents")[0]!.body).toMatchObject({
      id: "c",
      created_at: "2024-01-01T00:00:00.000Z",
      updated_at: "2024-01-03T00:00:00.000Z",
      status: "ready",
    });
    expect((await documents.localDocumentStore.list()).map((r) => r.id)).toEqual(["b"]);
  });

  it("a 404 on one draft's replacement keeps that draft and goes on with the others", async () => {
    await withLocalDrafts(["a", "b"]);
    fake.on("POST", "/api/v1/documents", { status: 409 }, { status: 201, body: server("a") });
    fake.on("PUT", "/api/v1/documents/b", { status: 404 });
    expect(await documents.pushLocalDocumentsToServer()).toEqual({ pushed: 1, kept: 1 });
    expect(documents.isDocumentsApiUnavailable()).toBe(false);
    expect((await documents.localDocumentStore.list()).map((r) => r.id)).toEqual(["b"]);
  });

  it("an autosave that reaches the backend before the upload lands in the local copy, and the upload sends that newest text", async () => {
    await withLocalDrafts(["d"]);
    const posted = deferred<Response>();
    fake.on("POST", "/api/v1/documents", () => posted.promise);
    fake.on(
      "PUT",
      "/api/v1/documents/d",
      { status: 404, text: "introuvable" },
      { status: 200, body: server("d", { html_content: "<p>plus récent</p>" }) },
    );
    const upload = documents.pushLocalDocumentsToServer();
    await vi.waitFor(() => expect(fake.callsTo("POST", "/api/v1/documents")).toHaveLength(1));

    // The open page saves while the older copy is on its way.
    const saved = await documents.documentRepository.update("d", { title: "d", htmlContent: "<p>plus récent</p>" });
    expect(saved.htmlContent).toBe("<p>plus récent</p>");
    posted.resolve(new Response(JSON.stringify(server("d")), { status: 201 }));
    expect(await upload).toEqual({ pushed: 1, kept: 0 });

    const puts = fake.callsTo("PUT", "/api/v1/documents/d");
    expect(puts.at(-1)!.body).toMatchObject({ id: "d", html_content: "<p>plus récent</p>" });
    expect(await documents.localDocumentStore.list()).toEqual([]);
  });

  it("an autosave whose 404 comes back after the upload removed the local copy is sent again to the uploaded one", async () => {
    await withLocalDrafts(["d"]);
    fake.on("POST", "/api/v1/documents", { status: 201, body: server("d") });
    fake.on("PUT", "/api/v1/documents/d", async () => {
      // The upload runs to its end while this answer is on its way.
      if (fake.callsTo("PUT", "/api/v1/documents/d").length === 1) {
        await documents.pushLocalDocumentsToServer();
        return new Response("introuvable", { status: 404 });
      }
      return new Response(JSON.stringify(server("d", { html_content: "<p>suite</p>" })), { status: 200 });
    });
    const saved = await documents.documentRepository.update("d", { title: "d", htmlContent: "<p>suite</p>" });
    expect(saved.htmlContent).toBe("<p>suite</p>");
    expect(fake.callsTo("PUT", "/api/v1/documents/d")).toHaveLength(2);
  });

  it("stops at a missing endpoint and keeps everything", async () => {
    await withLocalDrafts(["a", "b"]);
    fake.on("POST", "/api/v1/documents", { status: 404 });
    expect(await documents.pushLocalDocumentsToServer()).toEqual({ pushed: 0, kept: 2 });
    expect(fake.callsTo("POST", "/api/v1/documents")).toHaveLength(1);
    expect(documents.isDocumentsApiUnavailable()).toBe(true);
    expect(await documents.pushLocalDocumentsToServer()).toEqual({ pushed: 0, kept: 0 });
  });
});

const unsent = { htmlContent: "<p>TA 12*8*3 mmHg</p>", textContent: "TA 12*8*3 mmHg", title: "Lettre" };

describe("texts left unsaved by an earlier run", () => {
  it.each<{ name: string; get: Reply; sends: string[]; kept: number; copied?: boolean }>([
    {
      name: "the server still has the version it was written over: it is saved there",
      get: { status: 200, body: server("s1", { title: "Lettre" }) },
      sends: ["PUT"],
      kept: 0,
    },
    {
      name: "the server has it already (the answer was lost): nothing to send",
      get: {
        status: 200,
        body: server("s1", { title: "Lettre", html_content: unsent.htmlContent, updated_at: "2024-05-01T10:05:00.000Z" }),
      },
      sends: [],
      kept: 0,
    },
    {
      name: "changed on another device since: that version stays, this text becomes a copy",
      get: {
        status: 200,
        body: server("s1", { title: "Lettre", html_content: "<p>ailleurs</p>", updated_at: "2024-05-01T10:05:00.000Z" }),
      },
      sends: ["POST"],
      kept: 0,
      copied: true,
    },
    { name: "deleted elsewhere: the text becomes a copy", get: { status: 404 }, sends: ["POST"], kept: 0, copied: true },
    { name: "the backend is unreachable: kept for the next start", get: { status: 503 }, sends: [], kept: 1 },
  ])("$name", async ({ get, sends, kept, copied }) => {
    await load({ user: "u1" });
    const { keepUnsentText } = await import("../unsent-texts");
    keepUnsentText(session.currentStorageScope(), { documentId: "s1", patch: unsent, baseVersion: "2024-05-01T10:00:00.000Z" });
    fake.on("GET", "/api/v1/documents/s1", get);
    fake.on("PUT", "/api/v1/documents/s1", { status: 200, body: server("s1", { title: "Lettre", html_content: unsent.htmlContent }) });
    fake.on("POST", "/api/v1/documents", { status: 201, body: server("copie") });

    expect(await documents.sendUnsentDocumentTexts()).toEqual({ sent: 1 - kept, kept });
    expect(fake.calls.filter((call) => call.method !== "GET").map((call) => call.method)).toEqual(sends);
    if (sends.includes("PUT"))
      expect(fake.callsTo("PUT", "/api/v1/documents/s1")[0]!.body).toMatchObject({ html_content: unsent.htmlContent, title: "Lettre" });
    if (copied)
      expect(fake.callsTo("POST", "/api/v1/documents")[0]!.body).toMatchObject({
        html_content: unsent.htmlContent,
        title: "Lettre (texte non envoyé)",
      });
    expect(documents.unsentTexts(session.currentStorageScope())).toHaveLength(kept);
  });

  it("belong to the account that wrote them: another account sends nothing of them", async () => {
    await load({ user: "u1" });
    const { keepUnsentText } = await import("../unsent-texts");
    keepUnsentText(session.currentStorageScope(), { documentId: "s1", patch: unsent, baseVersion: null });
    session.authStore.getState().setTokens(userToken("u2"), "r-u2");
    expect(await documents.sendUnsentDocumentTexts()).toEqual({ sent: 0, kept: 0 });
    expect(fake.calls).toEqual([]);
  });
});

describe("documentErrorMessage", () => {
  it.each([
    ["refresh unreachable", () => new session.ApiError(503, "AUTH_REFRESH_UNAVAILABLE"), "network"],
    ["401", () => new session.ApiError(401, "x"), "sessionExpired"],
    ["502", () => new session.ApiError(502, "Bad gateway"), "network"],
    ["fetch failure", () => new TypeError("Failed to fetch"), "network"],
    ["wording", () => new Error("Erreur réseau"), "network"],
    ["invalid token", () => new Error("Token manquant ou invalide"), "sessionExpired"],
    ["nothing", () => null, "network"],
  ] as [string, () => unknown, "network" | "sessionExpired"][])("%s", async (_name, make, key) => {
    await load({ user: null });
    expect(documents.documentErrorMessage(make())).toBe(documents.DOCUMENT_TEXTS[key]);
  });
});
