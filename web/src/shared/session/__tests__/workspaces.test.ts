import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { chooseWorkspace } from "../auth/workspaces";
import { deferred, installFakeFetch, type FakeFetch } from "./fake-fetch";
import { loadSession } from "./load-session";
import { userToken } from "./tokens";

let fake: FakeFetch;

beforeEach(() => {
  localStorage.clear();
  fake = installFakeFetch();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const team = (id: string) => ({ id, workspace_type: "team" });
const personal = (id: string) => ({ id, workspace_type: "personal" });

describe("workspace choice", () => {
  it.each([
    { name: "the stored one when listed", list: [team("a"), personal("p"), team("w"), team("s")], stored: "s", wid: "w", chosen: "s" },
    {
      name: "the token's wid when the stored one is gone",
      list: [team("a"), personal("p"), team("w")],
      stored: "gone",
      wid: "w",
      chosen: "w",
    },
    { name: "the first personal one", list: [team("a"), { id: "p", type: "PERSONAL" }], stored: null, wid: "gone", chosen: "p" },
    { name: "the first one", list: [team("a"), team("b")], stored: null, wid: undefined, chosen: "a" },
    { name: "none of an empty list", list: [], stored: "s", wid: "w", chosen: undefined },
  ])("$name", ({ list, stored, wid, chosen }) => {
    expect(chooseWorkspace(list, stored, wid)?.id).toBe(chosen);
  });

  it.each([
    { value: [team("a")], ids: ["a"] },
    { value: { workspaces: [team("a"), { name: "sans id" }] }, ids: ["a"] },
    { value: { data: [{ id: "" }, team("b"), null, "c"] }, ids: ["b"] },
    { value: "rien", ids: [] },
  ])("normalizeWorkspaceList($value)", async ({ value, ids }) => {
    const session = await loadSession();
    expect(session.normalizeWorkspaceList(value).map((w) => w.id)).toEqual(ids);
  });
});

describe("selectWorkspace", () => {
  it("connects the token's workspace when the stored one is no longer listed, then remembers it", async () => {
    const session = await loadSession();
    session.authStore.getState().setTokens(userToken("u1", 3600, { pid: "pro 1", wid: "w" }), "r-1");
    localStorage.setItem("tolvek-workspace-id", "gone");
    const bound = userToken("u1", 3600, { wid: "w", bound: true });
    fake.on("GET", "/api/v1/workspaces", { status: 200, body: { data: [team("a"), team("w"), personal("p")] } });
    fake.on("POST", "/api/v1/workspaces/w/connect", { status: 200, body: { accessToken: bound } });

    await session.selectWorkspace();
    expect(fake.callsTo("GET", "/api/v1/workspaces")[0]!.path).toBe("/api/v1/workspaces?professional_id=pro%201");
    expect(session.authStore.getState()).toMatchObject({ accessToken: bound, refreshToken: "r-1" });
    expect(localStorage.getItem("tolvek-workspace-id")).toBe("w");
  });

  it("asked at start-up before the tokens are loaded, it runs once they are", async () => {
    const access = userToken("u1", 3600, { pid: "pro-1" });
    localStorage.setItem("tolvek-auth", JSON.stringify({ version: 0, state: { user: { id: "u1" }, isAuthenticated: true } }));
    const loaded = deferred<void>();
    const vault = {
      load: async () => {
        await loaded.promise;
        return { accessToken: access, refreshToken: "r-1" };
      },
      store: async () => undefined,
      clear: async () => undefined,
    };
    const session = await loadSession(vault, { waitForTokens: false });
    const bound = userToken("u1", 3600, { wid: "p" });
    fake.on("GET", "/api/v1/workspaces", { status: 200, body: [personal("p")] });
    fake.on("POST", "/api/v1/workspaces/p/connect", { status: 200, body: { access_token: bound } });

    const selection = session.selectWorkspace();
    loaded.resolve();
    await selection;
    expect(fake.callsTo("POST", "/api/v1/workspaces/p/connect")[0]!.headers.authorization).toBe(`Bearer ${access}`);
    expect(session.authStore.getState()).toMatchObject({ accessToken: bound, refreshToken: "r-1" });
  });

  it("falls back to the profile's list when the professional's is empty or fails", async () => {
    const session = await loadSession();
    session.authStore.getState().setTokens(userToken("u1"), "r-1");
    fake.on("GET", "/api/v1/workspaces", { status: 500 });
    fake.on("GET", "/auth/me", { status: 200, body: { workspaces: [personal("p")] } });
    fake.on("POST", "/api/v1/workspaces/p/connect", { status: 200, body: { access_token: userToken("u1", 3600, { wid: "p" }) } });
    await session.selectWorkspace();
    expect(session.authStore.getState().user?.workspaceId).toBe("p");
  });

  it("an answer after the 9 s limit does not replace the token; concurrent callers share one selection", async () => {
    vi.useFakeTimers();
    const session = await loadSession();
    const original = userToken("u1");
    session.authStore.getState().setTokens(original, "r-1");
    const late = deferred<Response>();
    fake.on("GET", "/api/v1/workspaces", { status: 200, body: [personal("p")] });
    fake.on("POST", "/api/v1/workspaces/p/connect", () => late.promise);

    const first = session.selectWorkspace();
    expect(session.selectWorkspace()).toBe(first);
    await vi.advanceTimersByTimeAsync(9_000);
    await first;
    late.resolve(new Response(JSON.stringify({ access_token: userToken("u1", 3600, { wid: "p" }) }), { status: 200 }));
    await vi.runAllTimersAsync();
    expect(session.authStore.getState().accessToken).toBe(original);
    expect(localStorage.getItem("tolvek-workspace-id")).toBeNull();
    expect(fake.callsTo("POST", "/api/v1/workspaces/p/connect")).toHaveLength(1);
  });

  it("a failing connect keeps the current token", async () => {
    const session = await loadSession();
    const original = userToken("u1");
    session.authStore.getState().setTokens(original, "r-1");
    fake.on("GET", "/api/v1/workspaces", { status: 200, body: [personal("p")] });
    fake.on("POST", "/api/v1/workspaces/p/connect", { status: 403, text: "refusé" });
    await expect(session.selectWorkspace()).resolves.toBeUndefined();
    expect(session.authStore.getState().accessToken).toBe(original);
  });
});
