import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeFetch, type FakeFetch } from "./fake-fetch";
import { loadSession, type LoadedSession } from "./load-session";
import { makeToken, userToken } from "./tokens";

let fake: FakeFetch;
let session: LoadedSession;

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

async function signedIn(access = userToken("u1"), refresh = "r-1") {
  session = await loadSession();
  session.authStore.getState().setTokens(access, refresh);
  return session;
}

beforeEach(() => {
  localStorage.clear();
  fake = installFakeFetch();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("reactive refresh", () => {
  it("two requests rejected at once share one refresh and each retries once", async () => {
    await signedIn();
    const fresh = userToken("u1", 3600, { jti: "neuf" });
    const release = deferred<void>();
    fake.on("POST", "/auth/refresh-token", async () => {
      await release.promise;
      return new Response(JSON.stringify({ access_token: fresh, refresh_token: "r-2" }), { status: 200 });
    });
    fake.on("GET", "/api/v1/a", { status: 401 }, { status: 200, body: { a: 1 } });
    fake.on("GET", "/api/v1/b", { status: 401 }, { status: 200, body: { b: 2 } });

    const both = Promise.all([session.apiFetch("/api/v1/a"), session.apiFetch("/api/v1/b")]);
    await vi.waitFor(() => expect(fake.callsTo("POST", "/auth/refresh-token")).toHaveLength(1));
    await vi.waitFor(() => expect(fake.callsTo("GET", "/api/v1/b")).toHaveLength(1));
    await tick();
    release.resolve();

    expect(await both).toEqual([{ a: 1 }, { b: 2 }]);
    expect(fake.callsTo("POST", "/auth/refresh-token")).toHaveLength(1);
    for (const path of ["/api/v1/a", "/api/v1/b"]) {
      const calls = fake.callsTo("GET", path);
      expect(calls).toHaveLength(2);
      expect(calls[1]!.headers.authorization).toBe(`Bearer ${fresh}`);
    }
  });

  const cases = [
    { name: "401", path: "/api/v1/notes", status: 401, text: "", retried: true },
    { name: "400 INVALID_TOKEN", path: "/api/v1/notes", status: 400, text: '{"code":"INVALID_TOKEN"}', retried: true },
    { name: "400 other", path: "/api/v1/notes", status: 400, text: '{"detail":"champ manquant"}', retried: false },
    { name: "403 French wording", path: "/api/v1/notes", status: 403, text: "Token MANQUANT ou invalide", retried: true },
    { name: "403 forbidden", path: "/api/v1/notes", status: 403, text: "Accès refusé", retried: false },
    { name: "403 of /auth/me", path: "/auth/me", status: 403, text: "INVALID_TOKEN", retried: false },
    { name: "401 of an /auth/ path", path: "/auth/me", status: 401, text: "", retried: false },
  ];
  it.each(cases)("$name: retried after a refresh = $retried", async ({ path, status, text, retried }) => {
    await signedIn();
    fake.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: userToken("u1"), refresh_token: "r-2" } });
    fake.on("GET", path, { status, text }, { status: 200, body: { ok: true } });

    const outcome = session.apiFetch(path);
    if (retried) {
      await expect(outcome).resolves.toEqual({ ok: true });
    } else {
      await expect(outcome).rejects.toMatchObject({ name: "ApiError", status, message: text });
    }
    expect(fake.callsTo("POST", "/auth/refresh-token")).toHaveLength(retried ? 1 : 0);
    expect(fake.callsTo("GET", path)).toHaveLength(retried ? 2 : 1);
  });

  it("a retried request that fails again reports its own status, without a second retry", async () => {
    await signedIn();
    fake.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: userToken("u1"), refresh_token: "r-2" } });
    fake.on("GET", "/api/v1/notes", { status: 401 }, { status: 500, text: "panne" });
    await expect(session.apiFetch("/api/v1/notes")).rejects.toMatchObject({ status: 500, message: "panne" });
    expect(fake.callsTo("GET", "/api/v1/notes")).toHaveLength(2);
  });
});

describe("refresh outcomes", () => {
  const unavailable = [
    { name: "answered 500", reply: { status: 500, text: "oups" } },
    { name: "unreachable", reply: { networkError: true as const } },
    { name: "answered with a body that is not JSON", reply: { status: 200, text: "<html>" } },
    { name: "answered without access_token", reply: { status: 200, body: { refresh_token: "r-2" } } },
  ];
  it.each(unavailable)("refresh $name: 503 AUTH_REFRESH_UNAVAILABLE and the user stays signed in", async ({ reply }) => {
    const access = userToken("u1");
    await signedIn(access, "r-1");
    fake.on("POST", "/auth/refresh-token", reply);
    fake.on("GET", "/api/v1/notes", { status: 401 });

    await expect(session.apiFetch("/api/v1/notes")).rejects.toMatchObject({ status: 503, message: "AUTH_REFRESH_UNAVAILABLE" });
    const state = session.authStore.getState();
    expect(state).toMatchObject({ isAuthenticated: true, accessToken: access, refreshToken: "r-1" });
  });

  it.each([401, 403])('a refresh refused with %i signs out and gives 401 "Session expirée"', async (status) => {
    await signedIn();
    fake.on("POST", "/auth/refresh-token", { status, text: "refusé" });
    fake.on("GET", "/api/v1/notes", { status: 401 });
    await expect(session.apiFetch("/api/v1/notes")).rejects.toMatchObject({ status: 401, message: "Session expirée" });
    expect(session.authStore.getState()).toMatchObject({ isAuthenticated: false, accessToken: null, refreshToken: null });
  });

  it("keeps the current refresh token when the answer has none, and stores a rotated one", async () => {
    await signedIn(userToken("u1", 5), "r-1");
    const first = userToken("u1", 3600, { n: 1 });
    const second = userToken("u1", 3600, { n: 2 });
    fake.on(
      "POST",
      "/auth/refresh-token",
      { status: 200, body: { access_token: first } },
      { status: 200, body: { access_token: second, refresh_token: "r-2" } },
    );
    expect(await session.refreshAccessToken()).toBe("refreshed");
    expect(session.authStore.getState()).toMatchObject({ accessToken: first, refreshToken: "r-1" });
    expect(await session.refreshAccessToken()).toBe("refreshed");
    expect(session.authStore.getState()).toMatchObject({ accessToken: second, refreshToken: "r-2" });
    expect(fake.callsTo("POST", "/auth/refresh-token").map((call) => call.body)).toEqual([
      { refresh_token: "r-1" },
      { refresh_token: "r-1" },
    ]);
    expect(await session.tokenVault.load()).toEqual({ accessToken: second, refreshToken: "r-2" });
  });

  it("exchanges a refreshed token of another scope for one of the application's", async () => {
    await signedIn();
    const hubToken = userToken("u1", 3600, { scope: "hub" });
    const appToken = userToken("u1", 3600, { scope: "tolvek", n: 2 });
    fake.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: hubToken, refresh_token: "r-2" } });
    fake.on("POST", "/auth/scope", { status: 200, body: { token: appToken } });
    expect(await session.refreshAccessToken()).toBe("refreshed");
    expect(fake.callsTo("POST", "/auth/scope")[0]).toMatchObject({
      headers: { authorization: `Bearer ${hubToken}` },
      body: { scope: "tolvek" },
    });
    expect(session.authStore.getState()).toMatchObject({ accessToken: appToken, refreshToken: "r-2" });
  });

  it("a failed rescope keeps the refreshed token", async () => {
    await signedIn();
    const hubToken = userToken("u1", 3600, { scope: "hub" });
    fake.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: hubToken, refresh_token: "r-2" } });
    fake.on("POST", "/auth/scope", { status: 500 });
    expect(await session.refreshAccessToken()).toBe("refreshed");
    expect(session.authStore.getState().accessToken).toBe(hubToken);
  });

  it("without a refresh token the session is expired and nothing is sent", async () => {
    session = await loadSession();
    expect(await session.refreshAccessToken()).toBe("session-expired");
    expect(fake.calls).toHaveLength(0);
  });
});

describe("several windows of one account", () => {
  // Another window renews the tokens by writing protected storage, which this
  // page shares; its own memory still holds the spent refresh token.
  const otherWindowRenews = (access: string, refresh: string) => session.vault.store({ accessToken: access, refreshToken: refresh });

  it("takes tokens another window renewed instead of spending its own refresh token", async () => {
    await signedIn(userToken("u1", 5), "r-1");
    const renewed = userToken("u1", 3600, { n: 2 });
    await otherWindowRenews(renewed, "r-2");
    fake.on("GET", "/api/v1/notes", { status: 200, body: { ok: true } });

    await expect(session.apiFetch("/api/v1/notes")).resolves.toEqual({ ok: true });
    expect(fake.callsTo("POST", "/auth/refresh-token")).toHaveLength(0);
    expect(fake.callsTo("GET", "/api/v1/notes")[0]!.headers.authorization).toBe(`Bearer ${renewed}`);
    expect(session.authStore.getState()).toMatchObject({ accessToken: renewed, refreshToken: "r-2", isAuthenticated: true });
  });

  it("refreshes with the newest stored refresh token when the stored access token is spent too", async () => {
    await signedIn(userToken("u1", 5), "r-1");
    await otherWindowRenews(userToken("u1", 5, { n: 2 }), "r-2");
    fake.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: userToken("u1", 3600, { n: 3 }), refresh_token: "r-3" } });
    expect(await session.refreshAccessToken()).toBe("refreshed");
    expect(fake.callsTo("POST", "/auth/refresh-token").map((call) => call.body)).toEqual([{ refresh_token: "r-2" }]);
    expect(await session.tokenVault.load()).toMatchObject({ refreshToken: "r-3" });
  });

  it("after a refusal reads protected storage once more and keeps the account another window renewed meanwhile", async () => {
    await signedIn(userToken("u1", 5), "r-1");
    const renewed = userToken("u1", 3600, { n: 2 });
    fake.on("POST", "/auth/refresh-token", async () => {
      await otherWindowRenews(renewed, "r-2");
      return new Response("refusé", { status: 401 });
    });
    expect(await session.refreshAccessToken()).toBe("refreshed");
    expect(session.authStore.getState()).toMatchObject({ accessToken: renewed, refreshToken: "r-2", isAuthenticated: true });
    expect(fake.callsTo("POST", "/auth/refresh-token")).toHaveLength(1);
  });

  it("a refusal with nothing newer stored signs out; tokens of another account are never taken", async () => {
    await signedIn(userToken("u1", 5), "r-1");
    fake.on("POST", "/auth/refresh-token", async () => {
      await otherWindowRenews(userToken("u2", 3600), "r-other");
      return new Response("refusé", { status: 401 });
    });
    expect(await session.refreshAccessToken()).toBe("session-expired");
    expect(fake.callsTo("POST", "/auth/refresh-token").map((call) => call.body)).toEqual([{ refresh_token: "r-1" }]);
    expect(session.authStore.getState()).toMatchObject({ isAuthenticated: false, refreshToken: null });
  });

  it("runs each refresh under the lock shared by the windows", async () => {
    await signedIn(userToken("u1", 5), "r-1");
    const names: string[] = [];
    const request = vi.fn(async (name: string, work: () => Promise<unknown>) => {
      names.push(name);
      return work();
    });
    vi.stubGlobal("navigator", { ...navigator, locks: { request } });
    fake.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: userToken("u1", 3600), refresh_token: "r-2" } });
    expect(await session.refreshAccessToken()).toBe("refreshed");
    expect(names).toEqual(["tolvek-token-refresh"]);
  });
});

describe("proactive refresh", () => {
  it.each([
    { secondsLeft: 10, refreshed: true },
    { secondsLeft: 20, refreshed: false },
    { secondsLeft: -30, refreshed: true },
  ])("a token $secondsLeft s from expiry is refreshed first: $refreshed", async ({ secondsLeft, refreshed }) => {
    const old = userToken("u1", secondsLeft);
    const fresh = userToken("u1", 3600, { n: "neuf" });
    await signedIn(old);
    fake.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: fresh, refresh_token: "r-2" } });
    fake.on("GET", "/api/v1/notes", { status: 200, body: [] });
    await session.apiFetch("/api/v1/notes");
    expect(fake.callsTo("POST", "/auth/refresh-token")).toHaveLength(refreshed ? 1 : 0);
    expect(fake.callsTo("GET", "/api/v1/notes")[0]!.headers.authorization).toBe(`Bearer ${refreshed ? fresh : old}`);
  });

  it("an unreachable refresh goes on with the token in hand", async () => {
    const old = userToken("u1", 5);
    await signedIn(old);
    fake.on("POST", "/auth/refresh-token", { networkError: true });
    fake.on("GET", "/api/v1/notes", { status: 200, body: [] });
    await expect(session.apiFetch("/api/v1/notes")).resolves.toEqual([]);
    expect(fake.callsTo("GET", "/api/v1/notes")[0]!.headers.authorization).toBe(`Bearer ${old}`);
  });

  it("a token without readable claims is not refreshed in advance", async () => {
    await signedIn("pas-un-jwt");
    fake.on("GET", "/api/v1/notes", { status: 200, body: [] });
    await session.apiFetch("/api/v1/notes");
    expect(fake.callsTo("POST", "/auth/refresh-token")).toHaveLength(0);
  });
});

describe("request shape", () => {
  it("sends JSON with the caller's headers on top, and credentials", async () => {
    await signedIn();
    let init: RequestInit | undefined;
    vi.stubGlobal("fetch", async (_url: string, given: RequestInit) => {
      init = given;
      return new Response(null, { status: 204 });
    });
    await session.apiFetch("/api/v1/notes", { method: "POST", body: { a: 1 }, headers: { "Content-Type": "text/plain", "X-Extra": "1" } });
    expect(init).toMatchObject({ method: "POST", body: '{"a":1}', credentials: "include" });
    expect(init!.headers).toMatchObject({ "Content-Type": "text/plain", "X-Extra": "1" });
  });

  it.each([
    { name: "204", reply: { status: 204 } },
    { name: "content-length 0", reply: { status: 200, text: "", headers: { "content-length": "0" } } },
    { name: "empty body", reply: { status: 200, text: "" } },
  ])("$name resolves to nothing", async ({ reply }) => {
    await signedIn();
    fake.on("DELETE", "/api/v1/notes/1", reply);
    await expect(session.apiFetch("/api/v1/notes/1", { method: "DELETE" })).resolves.toBeUndefined();
  });

  it("a network failure of the call itself is the platform's error, not an ApiError", async () => {
    await signedIn();
    fake.on("GET", "/api/v1/notes", { networkError: true });
    await expect(session.apiFetch("/api/v1/notes")).rejects.toBeInstanceOf(TypeError);
  });

  it('signed in without an access token: signs out and answers 401 "Session expirée"', async () => {
    session = await loadSession();
    session.authStore.setState({ isAuthenticated: true, user: { id: "u1" } });
    await expect(session.apiFetch("/api/v1/notes")).rejects.toMatchObject({ status: 401, message: "Session expirée" });
    expect(session.authStore.getState().isAuthenticated).toBe(false);
    expect(fake.calls).toHaveLength(0);
  });
});

describe("anonymous requests", () => {
  it("send the anonymous id and, once rejected, retry with a new session", async () => {
    localStorage.setItem("anon_id", "anon-old");
    session = await loadSession();
    fake.on("POST", "/auth/sessions/anonymous", { status: 201, body: { anon_id: "anon-new" } });
    fake.on("GET", "/api/v1/notes", { status: 401 }, { status: 200, body: [] });
    await expect(session.apiFetch("/api/v1/notes")).resolves.toEqual([]);
    const [first, retry] = fake.callsTo("GET", "/api/v1/notes");
    expect(first!.headers["x-anonymous-session-id"]).toBe("anon-old");
    expect(retry!.headers["x-anonymous-session-id"]).toBe("anon-new");
    expect(retry!.headers.authorization).toBeUndefined();
    expect(localStorage.getItem("anon_id")).toBe("anon-new");
  });

  it('a session that cannot be renewed gives 401 "Session anonyme expirée" and keeps the old id', async () => {
    localStorage.setItem("anon_id", "anon-old");
    session = await loadSession();
    fake.on("POST", "/auth/sessions/anonymous", { status: 500 });
    fake.on("GET", "/api/v1/notes", { status: 401 });
    await expect(session.apiFetch("/api/v1/notes")).rejects.toMatchObject({ status: 401, message: "Session anonyme expirée" });
    expect(session.authStore.getState().anonId).toBe("anon-old");
    expect(localStorage.getItem("anon_id")).toBe("anon-old");
  });

  it("without any session the request goes out bare", async () => {
    session = await loadSession();
    fake.on("GET", "/api/v1/public", { status: 200, body: {} });
    await session.apiFetch("/api/v1/public");
    const headers = fake.callsTo("GET", "/api/v1/public")[0]!.headers;
    expect(headers.authorization).toBeUndefined();
    expect(headers["x-anonymous-session-id"]).toBeUndefined();
  });
});

describe("formatApiErrorMessage", () => {
  it.each([
    ["", 502, "Erreur 502"],
    ["   ", undefined, "Erreur inattendue"],
    ['{"detail":"Document verrouillé"}', 409, "Document verrouillé"],
    ['{"message":"Token manquant ou invalide"}', 401, "Session expirée"],
    ['{"message":"TOKEN MANQUANT OU INVALIDE"}', 401, "Session expirée"],
    ["INVALID_TOKEN", 401, "Session expirée"],
    ["Votre session expirée, reconnectez-vous", 401, "Session expirée"],
    ["Service en maintenance", 503, "Service en maintenance"],
    ['{"error_description":"Code expiré"}', 400, "Code expiré"],
    ['{"message":"","detail":"ignoré"}', 400, "Erreur 400"],
    ['{"detail":[{"loc":["body"],"msg":"requis"}]}', 422, "Erreur 422"],
    ['{"detail":"{\\"x\\":1}"}', 500, "Erreur 500"],
    ["{pas du json", 500, "Erreur 500"],
  ])("%j (%s) gives %j", async (text, status, expected) => {
    session = await loadSession();
    expect(session.formatApiErrorMessage(text, status)).toBe(expected);
  });

  it("is what a failure shows: a backend error never as its raw body", async () => {
    session = await loadSession();
    const shown = (error: unknown) => session.errorTextForUser(error, "Suppression impossible");
    expect(shown(new session.ApiError(409, '{"detail":"Document verrouillé","code":"LOCKED"}'))).toBe("Document verrouillé");
    expect(shown(new session.ApiError(500, '{"code":"INTERNAL"}'))).toBe("Erreur 500");
    expect(shown(new Error("Stockage plein"))).toBe("Stockage plein");
    expect(shown(null)).toBe("Suppression impossible");
  });
});

describe("token expiry test", () => {
  it("reads exp from base64url claims, whatever the characters", async () => {
    session = await loadSession();
    const now = Date.now();
    const token = makeToken({ exp: Math.floor(now / 1000) + 5, name: "Hélène Ø ~?>" });
    expect(session.isTokenExpiringSoon(token, now)).toBe(true);
    expect(session.isTokenExpiringSoon(makeToken({ exp: "demain" }), now)).toBe(false);
    expect(session.isTokenExpiringSoon("a.b", now)).toBe(false);
  });
});
