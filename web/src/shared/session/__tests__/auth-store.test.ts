import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TokenVaultBackend } from "../auth/token-vault";
import { installFakeFetch, type FakeFetch } from "./fake-fetch";
import { loadSession } from "./load-session";
import { makeToken, userToken } from "./tokens";

const invoke = vi.fn();
vi.mock(import("@/shared/shell"), async (original) => ({
  ...(await original()),
  invoke: (...args: unknown[]) => invoke(...args) as Promise<never>,
}));

let fake: FakeFetch;

/** Every value of both web storages, to look for a token anywhere in them. */
function webStorageText(): string {
  const dump = (storage: Storage) =>
    Array.from({ length: storage.length }, (_, i) => `${storage.key(i)}=${storage.getItem(storage.key(i)!)}`).join("\n");
  return `${dump(localStorage)}\n${dump(sessionStorage)}`;
}

function memoryVault(initial: { accessToken: string; refreshToken: string } | null = null) {
  let held = initial;
  const vault: TokenVaultBackend & { held: () => typeof held } = {
    load: async () => held,
    store: async (tokens) => {
      held = { ...tokens };
    },
    clear: async () => {
      held = null;
    },
    held: () => held,
  };
  return vault;
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  invoke.mockReset();
  fake = installFakeFetch();
});

afterEach(() => {
  vi.unstubAllGlobals();
  delete (globalThis as Record<string, unknown>).__TOLVEK_BRIDGE__;
});

describe("decodeUserFromToken", () => {
  it("maps the claims, and a token without uid still decodes (it only has no storage scope)", async () => {
    const session = await loadSession();
    expect(session.decodeUserFromToken(makeToken({ uid: "u1", sub: "a@b.fr", pid: "p1", wid: "w1", scope: "tolvek" }))).toEqual({
      id: "u1",
      email: "a@b.fr",
      professionalId: "p1",
      workspaceId: "w1",
      scope: "tolvek",
    });
    session.authStore.getState().setTokens(makeToken({ sub: "a@b.fr" }), "r");
    expect(session.authStore.getState().isAuthenticated).toBe(true);
    expect(session.currentStorageScope()).toBeNull();
    expect(session.decodeUserFromToken("illisible")).toBeNull();
  });
});

describe("token persistence", () => {
  it('the "tolvek-auth" record holds the user and nothing else; the tokens go to the vault', async () => {
    const vault = memoryVault();
    const session = await loadSession(vault);
    const access = userToken("u1");
    session.authStore.getState().setTokens(access, "refresh-secret");
    await session.tokenVault.settled();

    const record = JSON.parse(localStorage.getItem("tolvek-auth")!);
    expect(record).toEqual({ version: 0, state: { user: expect.objectContaining({ id: "u1" }), isAuthenticated: true } });
    expect(webStorageText()).not.toContain(access);
    expect(webStorageText()).not.toContain("refresh-secret");
    expect(vault.held()).toEqual({ accessToken: access, refreshToken: "refresh-secret" });

    const reloaded = await loadSession(vault);
    expect(reloaded.authStore.getState()).toMatchObject({ accessToken: access, refreshToken: "refresh-secret", isAuthenticated: true });
  });

  it("an old record holding tokens keeps the user signed in and ends without them, once the vault has them", async () => {
    const access = userToken("u1");
    localStorage.setItem(
      "tolvek-auth",
      JSON.stringify({
        version: 0,
        state: { accessToken: access, refreshToken: "old-refresh", user: { id: "u1" }, isAuthenticated: true },
      }),
    );
    const vault = memoryVault();
    const session = await loadSession(vault);

    expect(session.authStore.getState()).toMatchObject({ accessToken: access, refreshToken: "old-refresh", isAuthenticated: true });
    expect(vault.held()).toEqual({ accessToken: access, refreshToken: "old-refresh" });
    expect(webStorageText()).not.toContain(access);
    expect(JSON.parse(localStorage.getItem("tolvek-auth")!).state).toEqual({ user: { id: "u1" }, isAuthenticated: true });
  });

  it("when the vault does not give the tokens back, the old record stays as it was", async () => {
    const record = JSON.stringify({
      version: 0,
      state: { accessToken: userToken("u1"), refreshToken: "old", user: { id: "u1" }, isAuthenticated: true },
    });
    localStorage.setItem("tolvek-auth", record);
    const forgetful: TokenVaultBackend = { load: async () => null, store: async () => undefined, clear: async () => undefined };
    const session = await loadSession(forgetful);

    expect(session.authStore.getState().isAuthenticated).toBe(true);
    session.authStore.getState().markAuthReady();
    expect(localStorage.getItem("tolvek-auth")).toBe(record);
  });

  it("tokens left in the vault after a sign-out whose clear failed do not sign the next start in", async () => {
    const previousAccount = { accessToken: userToken("u-previous"), refreshToken: "previous-refresh" };
    const cases = [
      { name: "the record says signed out", record: { user: null, isAuthenticated: false }, signedIn: false },
      { name: "the record says signed in", record: { user: { id: "u-previous" }, isAuthenticated: true }, signedIn: true },
      { name: "there is no record yet", record: null, signedIn: true },
    ];
    for (const { name, record, signedIn } of cases) {
      localStorage.clear();
      if (record) localStorage.setItem("tolvek-auth", JSON.stringify({ version: 0, state: record }));
      const vault = memoryVault(previousAccount);
      const session = await loadSession(vault);
      await session.tokenVault.settled();

      expect(session.authStore.getState().isAuthenticated, name).toBe(signedIn);
      expect(session.authStore.getState().accessToken, name).toBe(signedIn ? previousAccount.accessToken : null);
      expect(vault.held(), name).toEqual(signedIn ? previousAccount : null);
      expect(session.currentStorageScope(), name).toBe(signedIn ? "u:u-previous" : "anon:unassigned");
    }
  });

  it("a window that loaded before a sign-in elsewhere does not turn the record back to signed out", async () => {
    const vault = memoryVault();
    const widget = await loadSession(vault);
    const main = await loadSession(vault);
    main.authStore.getState().setTokens(userToken("u1"), "r1");
    await main.tokenVault.settled();

    widget.authStore.getState().markAuthReady();
    widget.authStore.setState({ anonId: "anon-widget" });
    expect(JSON.parse(localStorage.getItem("tolvek-auth")!).state.isAuthenticated).toBe(true);

    const nextStart = await loadSession(vault);
    expect(nextStart.authStore.getState()).toMatchObject({ isAuthenticated: true, user: expect.objectContaining({ id: "u1" }) });
  });

  it("a sign-in made while the start-up load runs keeps its tokens in the vault", async () => {
    localStorage.setItem("tolvek-auth", JSON.stringify({ version: 0, state: { user: null, isAuthenticated: false } }));
    const vault = memoryVault({ accessToken: userToken("u-previous"), refreshToken: "previous-refresh" });
    const session = await loadSession(vault, { waitForTokens: false });
    const fresh = userToken("u-fresh");
    session.authStore.getState().setTokens(fresh, "fresh-refresh");
    await session.whenTokensLoaded();
    await session.tokenVault.settled();

    expect(session.authStore.getState()).toMatchObject({ accessToken: fresh, isAuthenticated: true });
    expect(vault.held()).toEqual({ accessToken: fresh, refreshToken: "fresh-refresh" });
  });

  it("logout clears the vault and the workspace id and keeps the anonymous id", async () => {
    localStorage.setItem("anon_id", "anon-1");
    const vault = memoryVault();
    const session = await loadSession(vault);
    session.authStore.getState().setTokens(userToken("u1"), "r");
    localStorage.setItem("tolvek-workspace-id", "ws-1");
    session.authStore.getState().logout();
    await session.tokenVault.settled();

    expect(session.authStore.getState()).toMatchObject({
      accessToken: null,
      refreshToken: null,
      user: null,
      isAuthenticated: false,
      authReady: true,
      anonId: "anon-1",
    });
    expect(localStorage.getItem("tolvek-workspace-id")).toBeNull();
    expect(localStorage.getItem("anon_id")).toBe("anon-1");
    expect(vault.held()).toBeNull();
  });

  it.each([
    { name: "no token", vault: null, ready: false },
    { name: "an expired token", vault: { accessToken: userToken("u1", -60), refreshToken: "r" }, ready: false },
    { name: "a valid token", vault: { accessToken: userToken("u1", 600), refreshToken: "r" }, ready: true },
  ])("a stored signed-in state with $name: authReady $ready after the load", async ({ vault, ready }) => {
    localStorage.setItem("tolvek-auth", JSON.stringify({ version: 0, state: { user: { id: "u1" }, isAuthenticated: true } }));
    const session = await loadSession(memoryVault(vault));
    expect(session.authStore.getState().authReady).toBe(ready);
  });

  it("in the desktop application the tokens go through the native commands", async () => {
    (globalThis as Record<string, unknown>).__TOLVEK_BRIDGE__ = {};
    const access = userToken("u1");
    invoke.mockImplementation(async (name: string) =>
      name === "auth_tokens_load" ? { access_token: access, refresh_token: "native-refresh" } : null,
    );
    vi.resetModules();
    const { whenTokensLoaded, authStore } = await import("../index");
    await whenTokensLoaded();
    expect(authStore.getState()).toMatchObject({ accessToken: access, refreshToken: "native-refresh", isAuthenticated: true });

    authStore.getState().setTokens(access, "next-refresh");
    authStore.getState().logout();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith("auth_tokens_clear"));
    expect(invoke.mock.calls.map((call) => call[0])).toEqual(["auth_tokens_load", "auth_tokens_store", "auth_tokens_clear"]);
    expect(invoke).toHaveBeenCalledWith("auth_tokens_store", { accessToken: access, refreshToken: "next-refresh" });
  });
});

describe("anonymous sessions", () => {
  it("ensureAnonymousSession reuses a stored id before creating one", async () => {
    localStorage.setItem("anon_id", "anon-stored");
    const session = await loadSession();
    session.authStore.setState({ anonId: null });
    expect(await session.authStore.getState().ensureAnonymousSession()).toBe("anon-stored");
    expect(fake.calls).toHaveLength(0);

    localStorage.clear();
    session.authStore.setState({ anonId: null });
    fake.on("POST", "/auth/sessions/anonymous", { status: 201, body: { anon_id: "anon-created" } });
    expect(await session.authStore.getState().ensureAnonymousSession()).toBe("anon-created");
    expect(localStorage.getItem("anon_id")).toBe("anon-created");
    expect(fake.calls[0]).toMatchObject({ method: "POST", body: {} });
  });

  it.each([
    { reply: { status: 503 }, error: "Création de session anonyme échouée (503)" },
    { reply: { status: 201, body: {} }, error: "Réponse de session anonyme invalide (anon_id manquant)" },
  ])('createAnonymousSession fails with "$error"', async ({ reply, error }) => {
    const session = await loadSession();
    fake.on("POST", "/auth/sessions/anonymous", reply);
    await expect(session.createAnonymousSession()).rejects.toThrow(error);
  });
});

describe("fetchCurrentUser", () => {
  it("completes the decoded user from the profile, keeping what the profile leaves empty", async () => {
    const session = await loadSession();
    session.authStore.getState().setTokens(userToken("u1"), "r");
    fake.on("GET", "/auth/me", {
      status: 200,
      body: { user: { email: "" }, professional: { first_name: "Claire", last_name: "", profile_picture_url: "https://exemple.fr/c.png" } },
    });
    await session.authStore.getState().fetchCurrentUser();
    expect(session.authStore.getState().user).toMatchObject({
      id: "u1",
      email: "u1@exemple.fr",
      firstName: "Claire",
      avatar: "https://exemple.fr/c.png",
    });
    expect(session.authStore.getState().user?.lastName).toBeUndefined();
  });

  it("a failing profile leaves the user unchanged", async () => {
    const session = await loadSession();
    session.authStore.getState().setTokens(userToken("u1"), "r");
    const before = session.authStore.getState().user;
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    fake.on("GET", "/auth/me", { status: 500 });
    await session.authStore.getState().fetchCurrentUser();
    expect(session.authStore.getState().user).toBe(before);
    expect(warn).toHaveBeenCalledWith("fetchCurrentUser: échec", expect.anything());
    warn.mockRestore();
  });
});
