// Answers that arrive late: a refresh, a rescope, a workspace connection, a
// profile read or a draft upload is still on its way when the account signs
// out or another one signs in. Whatever it brings back must land nowhere: not
// in the session, not in the record, not in protected storage, and nothing
// more goes out on the previous account's behalf.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeFetch, toResponse, type FakeFetch, type JsonReply } from "@/shared/session/__tests__/fake-fetch";
import { deleteAllDatabases } from "@/shared/session/__tests__/indexeddb-documents";
import { loadSession, type LoadedSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

type Documents = typeof import("@/features/documents");

const A = userToken("a");
const A_LATER = userToken("a", 3600, { n: 2 });
const B = userToken("b");

let fake: FakeFetch;

beforeEach(async () => {
  localStorage.clear();
  await deleteAllDatabases();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** The first call of the route waits until released; later ones answer `then`. */
function holdFirstAnswer(method: string, path: string, then: JsonReply = { status: 201, body: {} }) {
  const gate = deferred<JsonReply>();
  const arrived = deferred<void>();
  fake.on(
    method,
    path,
    async () => {
      arrived.resolve();
      return toResponse(await gate.promise);
    },
    then,
  );
  return { arrived: arrived.promise, release: gate.resolve };
}

const draft = (id: string, day: number) => ({
  id,
  documentType: "tolvek",
  title: id,
  textContent: id,
  htmlContent: `<p>${id}</p>`,
  createdAt: "2024-01-01T00:00:00.000Z",
  updatedAt: `2024-01-0${day}T00:00:00.000Z`,
  status: "ready" as const,
});

interface Answer {
  name: string;
  hold: [string, string];
  reply: JsonReply;
  prepare?(): Promise<void>;
  start(session: LoadedSession): Promise<unknown>;
}

// The documents feature of the page under test, loaded after its session.
const loadDocuments = (): Promise<Documents> => import("@/features/documents");

const answers: Answer[] = [
  {
    name: "refresh",
    hold: ["POST", "/auth/refresh-token"],
    reply: { status: 200, body: { access_token: A_LATER, refresh_token: "r-a-2" } },
    start: (session) => session.refreshAccessToken(),
  },
  {
    name: "rescope",
    hold: ["POST", "/auth/scope"],
    reply: { status: 200, body: { token: A_LATER } },
    start: (session) => session.rescopeAccessToken(),
  },
  {
    name: "workspace connection",
    hold: ["POST", "/api/v1/workspaces/p/connect"],
    reply: { status: 200, body: { access_token: userToken("a", 3600, { wid: "p" }) } },
    prepare: async () => fake.on("GET", "/api/v1/workspaces", { status: 200, body: [{ id: "p", workspace_type: "personal" }] }),
    start: (session) => session.selectWorkspace(),
  },
  {
    name: "/auth/me",
    hold: ["GET", "/auth/me"],
    reply: {
      status: 200,
      body: { user: { id: "a", email: "alice@exemple.fr" }, professional: { first_name: "Alice", last_name: "Martin" } },
    },
    start: (session) => session.authStore.getState().fetchCurrentUser(),
  },
  {
    name: "draft upload",
    hold: ["POST", "/api/v1/documents"],
    reply: { status: 201, body: {} },
    prepare: async () => {
      const documents = await loadDocuments();
      await documents.localDocumentStore.put(draft("d1", 1));
      await documents.localDocumentStore.put(draft("d2", 2));
    },
    start: async () => (await loadDocuments()).pushLocalDocumentsToServer(),
  },
];

const changes = [
  { name: "sign-out", account: null, apply: (session: LoadedSession) => session.signOut() },
  {
    name: "switch to another account",
    account: "b",
    apply: async (session: LoadedSession) => session.authStore.getState().initializeFromTokens(B, "r-b"),
  },
];

const rows = answers.flatMap((answer) => changes.map((change) => ({ answer, change, label: `${answer.name} × ${change.name}` })));

describe("an answer of the previous sign-in lands nowhere", () => {
  it.each(rows)("$label", async ({ answer, change }) => {
    const session = await loadSession();
    session.authStore.getState().setTokens(A, "r-a");
    await answer.prepare?.();
    const held = holdFirstAnswer(...answer.hold);

    const operation = answer.start(session).catch(() => undefined);
    await held.arrived;
    await change.apply(session);
    const sentBefore = fake.calls.length;
    held.release(answer.reply);
    await operation;
    await session.tokenVault.settled();

    const state = session.authStore.getState();
    const record = localStorage.getItem("tolvek-auth") ?? "";
    if (change.account === null) {
      expect(state).toMatchObject({ isAuthenticated: false, accessToken: null, refreshToken: null, user: null });
      expect(await session.tokenVault.load()).toBeNull();
    } else {
      expect(state).toMatchObject({ isAuthenticated: true, accessToken: B, refreshToken: "r-b" });
      expect(state.user).toEqual({ id: "b", email: "b@exemple.fr", professionalId: "pro-b", scope: "tolvek" });
      expect(await session.tokenVault.load()).toEqual({ accessToken: B, refreshToken: "r-b" });
    }
    expect(JSON.parse(record).state.user?.id ?? null).toBe(change.account);
    expect(record).not.toMatch(/Alice|alice@/);
    // Nothing more went out for the account that left.
    expect(fake.calls.slice(sentBefore)).toEqual([]);
  });
});

describe("the start with the record and protected storage naming two accounts", () => {
  it("signs out, uploads nothing, keeps the recorded account's drafts here and asks to sign in again", async () => {
    const setup = await loadSession();
    const documentsOfB = await import("@/features/documents");
    await documentsOfB.putStoredDocuments("velkaro-tolvek-docs:u:b", [draft("draft-of-b", 1)]);
    localStorage.setItem(
      "tolvek-auth",
      JSON.stringify({ version: 0, state: { user: { id: "b", email: "b@exemple.fr" }, isAuthenticated: true } }),
    );
    await setup.vault.store({ accessToken: A, refreshToken: "r-a" });
    fake.on("POST", "/api/v1/documents", { status: 201, body: {} });

    const session = await loadSession(setup.vault);
    await import("@/features/documents");
    await session.initSession();
    await session.sessionTasksSettled();
    await session.tokenVault.settled();

    expect(session.authStore.getState()).toMatchObject({ isAuthenticated: false, accessToken: null, user: null });
    expect(session.accountsDisagreedAtLoad()).toBe(true);
    expect(await setup.vault.load()).toBeNull();
    expect(fake.calls.filter((call) => call.headers.authorization)).toEqual([]);
    expect(fake.callsTo("POST", "/api/v1/documents")).toEqual([]);
    expect(JSON.parse(localStorage.getItem("tolvek-auth")!).state).toEqual({ user: null, isAuthenticated: false });
    const kept = await documentsOfB.readStoredDocuments("legacy:velkaro-tolvek-docs:u:b");
    expect(kept.map((record) => record.id)).toEqual(["draft-of-b"]);
    const { toastStore } = await import("@/shared/ui");
    expect(toastStore.getState().toasts.map((toast) => toast.title)).toEqual(["Reconnectez-vous"]);
  });

  it("takes the user from the token's claims, with the recorded profile of that same account", async () => {
    const setup = await loadSession();
    localStorage.setItem(
      "tolvek-auth",
      JSON.stringify({
        version: 0,
        state: { user: { id: "a", email: "old@exemple.fr", firstName: "Alice", pid: "stale" }, isAuthenticated: true },
      }),
    );
    await setup.vault.store({ accessToken: A, refreshToken: "r-a" });
    const session = await loadSession(setup.vault);
    expect(session.authStore.getState().user).toEqual({
      id: "a",
      email: "old@exemple.fr",
      professionalId: "pro-a",
      scope: "tolvek",
      firstName: "Alice",
    });
    expect(session.accountsDisagreedAtLoad()).toBe(false);
  });
});

describe("a window that kept the previous account", () => {
  // The widget holds account A for its consultation while the main window
  // switched to B; both share web storage and protected storage.
  it.each([
    { name: "renewed tokens", reply: { status: 200, body: { access_token: A_LATER, refresh_token: "r-a-2" } } },
    { name: "a refusal", reply: { status: 401, text: "refusé" } },
  ])("a refresh answered with $name never touches what the main window stored", async ({ reply }) => {
    const main = await loadSession();
    main.authStore.getState().setTokens(A, "r-a");
    await main.tokenVault.settled();
    const widget = await loadSession(main.vault);
    main.authStore.getState().initializeFromTokens(B, "r-b");
    await main.tokenVault.settled();

    fake.on("POST", "/auth/refresh-token", reply);
    await widget.refreshAccessToken();
    await widget.tokenVault.settled();

    expect(await main.vault.load()).toEqual({ accessToken: B, refreshToken: "r-b" });
    expect(JSON.parse(localStorage.getItem("tolvek-auth")!).state.user.id).toBe("b");
    const nextStart = await loadSession(main.vault);
    expect(nextStart.authStore.getState()).toMatchObject({ accessToken: B, user: expect.objectContaining({ id: "b" }) });
  });
});
