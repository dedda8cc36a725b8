// The login flows against the fake window shell and a scripted backend: the
// desktop flow from the button to the tokens' arrival, the browser callback
// and the bridge page that forwards the tokens to the listener.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryRouter, RouterProvider, type RouteObject } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { deferred, installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { userToken } from "@/shared/session/__tests__/tokens";

const NONCE = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const HUB = "http://localhost:5173";
const WEB_APP = "http://localhost:5174";

let backend: FakeFetch;
let bridge: FakeBridge | undefined;
let vault: { access_token: string; refresh_token: string } | null;

// A fresh page: the session layer and the login folder load anew.
async function loadPage({ desktop }: { desktop: boolean }) {
  vi.resetModules();
  if (desktop) {
    vault = null;
    bridge = installFakeBridge({
      handlers: {
        auth_tokens_load: () => vault,
        auth_tokens_store: (args) => {
          const { accessToken, refreshToken } = args as { accessToken: string; refreshToken: string };
          vault = { access_token: accessToken, refresh_token: refreshToken };
        },
        auth_tokens_clear: () => {
          vault = null;
        },
        start_hub_listener: () => ({ port: 5172, nonce: NONCE }),
        "plugin:shell|open": () => null,
      },
    });
  }
  const session = await import("@/shared/session");
  const login = await import("@/features/login");
  await session.whenTokensLoaded();
  return { session, login };
}

function renderAt(path: string, routes: RouteObject[]) {
  const router = createMemoryRouter([...routes, { path: "*", element: <div data-testid="elsewhere" /> }], {
    initialEntries: ["/before", path],
    initialIndex: 1,
  });
  const view = render(<RouterProvider router={router} />);
  return { router, ...view };
}

function openedUrls(): string[] {
  return (bridge?.calls ?? []).filter((c) => c.name === "plugin:shell|open").map((c) => (c.args as { path: string }).path);
}

function tokensInWebStorage(...tokens: string[]): boolean {
  const all = [localStorage, sessionStorage].flatMap((store) =>
    Array.from({ length: store.length }, (_, i) => `${store.key(i)}=${store.getItem(store.key(i)!)}`),
  );
  return all.some((entry) => tokens.some((token) => entry.includes(token)));
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  backend = installFakeFetch();
});

afterEach(() => {
  bridge?.uninstall();
  bridge = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("desktop flow", () => {
  it.each([
    { button: "Se connecter via Velkaro Hub", mode: "login" },
    { button: "Créer un compte", mode: "register" },
  ])("“$button” starts the listener and opens the hub's $mode page with the nonce in the callback", async ({ button, mode }) => {
    const { login } = await loadPage({ desktop: true });
    renderAt("/login", [{ path: "/login", element: <login.LoginPage /> }]);
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(openedUrls()).toHaveLength(1));
    const callback = `${WEB_APP}/desktop-auth/5172/${NONCE}`;
    expect(openedUrls()[0]).toBe(`${HUB}/${mode}?callback=${encodeURIComponent(callback)}&scope=tolvek`);
  });

  it.each([
    {
      name: "no free port",
      answer: () => Promise.reject("Aucun port libre dans la plage 5170-5179"),
      error: "Aucun port libre dans la plage 5170-5179",
    },
    { name: "an answer without nonce", answer: () => 5170, error: "Réponse inattendue de l'écoute de connexion" },
    {
      name: "a port outside the range",
      answer: () => ({ port: 8080, nonce: NONCE }),
      error: "Réponse inattendue de l'écoute de connexion",
    },
  ])("$name rejects the flow and opens nothing", async ({ answer, error }) => {
    const { login } = await loadPage({ desktop: true });
    bridge!.handle("start_hub_listener", answer);
    let hub: ReturnType<typeof login.useHubAuth> | undefined;
    function Probe() {
      hub = login.useHubAuth();
      return null;
    }
    renderAt("/login", [{ path: "/login", element: <Probe /> }]);
    const failure = await hub!.startHubFlow("login").then(
      () => "resolved",
      (e: unknown) => (e instanceof Error ? e.message : e),
    );
    expect(failure).toBe(error);
    expect(openedUrls()).toEqual([]);
  });

  it("tokens that arrive sign in, spend the received refresh token, rescope, select the workspace, then go to the return path in place", async () => {
    const { session, login } = await loadPage({ desktop: true });
    const hubToken = userToken("u1", 3600, { scope: "hub", pid: "pro-1" });
    const renewed = userToken("u1", 3600, { scope: "hub", pid: "pro-1", n: 2 });
    const scoped = userToken("u1", 3600, { pid: "pro-1" });
    backend.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: renewed, refresh_token: "refresh-2" } });
    const bound = userToken("u1", 3600, { pid: "pro-1", wid: "w1" });
    backend.on("POST", "/auth/scope", { status: 200, body: { token: scoped } });
    backend.on("GET", "/api/v1/workspaces", { status: 200, body: [{ id: "w1", workspace_type: "personal" }] });
    backend.on("POST", "/api/v1/workspaces/w1/connect", { status: 200, body: { access_token: bound } });
    session.rememberAuthReturnTo("/history");

    const { router } = renderAt("/login", [{ path: "/login", element: <login.LoginPage /> }]);
    await waitFor(() => expect(bridge!.listenerCount("hub-auth-tokens")).toBe(1));
    act(() => bridge!.emit("hub-auth-tokens", { access_token: hubToken, refresh_token: "refresh-1" }));

    await waitFor(() => expect(router.state.location.pathname).toBe("/history"));
    expect(router.state.historyAction).toBe("REPLACE");
    expect(backend.calls.map((c) => `${c.method} ${c.path.split("?")[0]}`)).toEqual([
      "POST /auth/refresh-token",
      "POST /auth/scope",
      "GET /api/v1/workspaces",
      "POST /api/v1/workspaces/w1/connect",
    ]);
    expect(backend.callsTo("POST", "/auth/refresh-token")[0]!.body).toEqual({ refresh_token: "refresh-1" });
    expect(backend.callsTo("POST", "/auth/scope")[0]!.headers.authorization).toBe(`Bearer ${renewed}`);
    expect(session.authStore.getState()).toMatchObject({ accessToken: bound, refreshToken: "refresh-2", isAuthenticated: true });
    expect(tokensInWebStorage(hubToken, renewed, scoped, bound, "refresh-1", "refresh-2")).toBe(false);
  });

  it("failed rescope and workspace selection keep the tokens received and still navigate", async () => {
    const { session, login } = await loadPage({ desktop: true });
    const token = userToken("u2");
    backend.on("POST", "/auth/scope", { networkError: true });
    backend.on("GET", "/api/v1/workspaces", { status: 500 });
    backend.on("GET", "/auth/me", { status: 500 });
    const { router } = renderAt("/login", [{ path: "/login", element: <login.LoginPage /> }]);
    await waitFor(() => expect(bridge!.listenerCount("hub-auth-tokens")).toBe(1));
    act(() => bridge!.emit("hub-auth-tokens", { access_token: token, refresh_token: "r-2" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
    expect(session.authStore.getState()).toMatchObject({ accessToken: token, refreshToken: "r-2", isAuthenticated: true });
  });

  it.each([
    { name: "an empty token", payload: { access_token: "", refresh_token: "r" } },
    { name: "a missing token", payload: { access_token: "a" } },
    { name: "no object", payload: "a/r" },
  ])("a payload with $name changes nothing", async ({ payload }) => {
    const { session, login } = await loadPage({ desktop: true });
    const { router } = renderAt("/login", [{ path: "/login", element: <login.LoginPage /> }]);
    await waitFor(() => expect(bridge!.listenerCount("hub-auth-tokens")).toBe(1));
    act(() => bridge!.emit("hub-auth-tokens", payload));
    await Promise.resolve();
    expect(session.authStore.getState().isAuthenticated).toBe(false);
    expect(router.state.location.pathname).toBe("/login");
  });

  it("stops listening on unmount, also when the chunk finishes loading afterwards", async () => {
    const { login } = await loadPage({ desktop: true });
    const first = renderAt("/login", [{ path: "/login", element: <login.SignInPrompt /> }]);
    await waitFor(() => expect(bridge!.listenerCount("hub-auth-tokens")).toBe(1));
    first.unmount();
    expect(bridge!.listenerCount("hub-auth-tokens")).toBe(0);

    // Unmounted before the listen call has answered.
    const second = renderAt("/login", [{ path: "/login", element: <login.SignInPrompt /> }]);
    second.unmount();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await waitFor(() => expect(bridge!.listenerCount("hub-auth-tokens")).toBe(0));
  });

  it.each([
    { button: "Créer un compte", mode: "register" },
    { button: "Se connecter", mode: "login" },
  ])("the sign-in prompt's “$button” opens the $mode page", async ({ button, mode }) => {
    const { login } = await loadPage({ desktop: true });
    renderAt("/history", [{ path: "/history", element: <login.SignInPrompt variant="page" /> }]);
    expect(screen.getByTestId("history-auth-prompt")).toHaveTextContent("Retrouvez vos dictées");
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(openedUrls()).toHaveLength(1));
    expect(openedUrls()[0]).toMatch(new RegExp(`^${HUB}/${mode}\\?callback=`));
  });
});

describe("browser callback page", () => {
  const route = (
    login: typeof import("@/features/login"),
    tokens: { accessToken?: string; refreshToken?: string },
    timeoutMs?: number,
  ): RouteObject[] => [
    { path: "/hub-auth", element: <login.HubAuthCallbackPage tokens={tokens} timeoutMs={timeoutMs} /> },
    { path: "/login", element: <div data-testid="login-page" /> },
  ];

  it("signs in with the tokens it came with, spends the received refresh token and goes to the return path", async () => {
    const { session, login } = await loadPage({ desktop: false });
    const token = userToken("u3");
    const renewed = userToken("u3", 3600, { n: 2 });
    backend.on("POST", "/auth/refresh-token", { status: 200, body: { access_token: renewed, refresh_token: "r-3b" } });
    session.rememberAuthReturnTo("/documents");
    const { router } = renderAt("/hub-auth", route(login, { accessToken: token, refreshToken: "r-3" }));
    expect(screen.getByText("Connexion en cours...")).toBeInTheDocument();
    await waitFor(() => expect(router.state.location.pathname).toBe("/documents"));
    expect(router.state.historyAction).toBe("REPLACE");
    expect(backend.callsTo("POST", "/auth/refresh-token").map((call) => call.body)).toEqual([{ refresh_token: "r-3" }]);
    expect(session.authStore.getState()).toMatchObject({ accessToken: renewed, refreshToken: "r-3b" });
  });

  it("without a refresh token goes to the login page", async () => {
    const { login } = await loadPage({ desktop: false });
    const { router } = renderAt("/hub-auth", route(login, { accessToken: userToken("u3") }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
  });

  it("a slow workspace selection offers to retry or continue; continuing navigates once", async () => {
    const { login } = await loadPage({ desktop: false });
    const slow = deferred<Response>();
    backend.on("POST", "/auth/scope", { status: 500 });
    backend.on("GET", "/api/v1/workspaces", () => slow.promise);
    const { router } = renderAt("/hub-auth", route(login, { accessToken: userToken("u4"), refreshToken: "r-4" }, 20));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(
      "La connexion prend plus de temps que prévu. Vos identifiants ont bien été acceptés : réessayez, ou continuez vers Tolvek.",
    );

    fireEvent.click(screen.getByRole("button", { name: "Réessayer" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(await screen.findByRole("alert")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Continuer" }));
    expect(router.state.location.pathname).toBe("/");
    const entries = router.state.location.key;
    slow.resolve(new Response("[]", { status: 200 }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(router.state.location.key).toBe(entries);
  });
});

describe("desktop bridge page", () => {
  const bridgeRoute = (
    login: typeof import("@/features/login"),
    port: string,
    nonce: string,
    accessToken = "a",
    refreshToken = "r",
  ): RouteObject[] => [
    { path: "/desktop-auth", element: <login.DesktopAuthBridgePage callback={{ port, nonce, accessToken, refreshToken }} /> },
  ];

  it("reaches the listener by image, hidden frame and no-cors fetch, and cleans up when it goes", async () => {
    const { login } = await loadPage({ desktop: false });
    const reached = vi.fn(async () => new Response(null, { status: 200 }));
    vi.stubGlobal("fetch", reached);
    const target = `http://127.0.0.1:5173/hub-auth/${NONCE}/acc.ess/re%2Bfresh`;
    const view = renderAt("/desktop-auth", bridgeRoute(login, "5173", NONCE, "acc.ess", "re+fresh"));

    expect(screen.getByRole("heading", { name: "Connexion réussie" })).toBeInTheDocument();
    expect(screen.getByText("Retour vers l'application Velkaro Tolvek. Si rien ne s'ouvre, cliquez ci-dessous.")).toBeInTheDocument();
    expect(screen.getByTestId("desktop-auth-loopback")).toHaveAttribute("href", target);
    expect(document.querySelector(`img[src="${target}"]`)).not.toBeNull();
    expect(document.querySelector('iframe[title="tolvek-hub-auth-beacon"]')).toHaveAttribute("src", target);
    expect(reached).toHaveBeenCalledWith(target, expect.objectContaining({ mode: "no-cors", cache: "no-store" }));

    view.unmount();
    expect(document.querySelector("img")).toBeNull();
    expect(document.querySelector("iframe")).toBeNull();
  });

  it.each([
    { name: "a port outside the range", port: "5180", nonce: NONCE },
    { name: "a port that is not a number", port: "51x0", nonce: NONCE },
    { name: "a port with a fraction", port: "5170.0", nonce: NONCE },
    { name: "a nonce that is not the listener's form", port: "5170", nonce: "not-a-nonce" },
  ])("$name shows the invalid-callback text and sends nothing", async ({ port, nonce }) => {
    const { login } = await loadPage({ desktop: false });
    const reached = vi.fn();
    vi.stubGlobal("fetch", reached);
    renderAt("/desktop-auth", bridgeRoute(login, port, nonce));
    expect(screen.getByText("Callback desktop invalide. Réessayez depuis l'application Velkaro Tolvek.")).toBeInTheDocument();
    expect(reached).not.toHaveBeenCalled();
    expect(document.querySelector("img, iframe")).toBeNull();
  });
});
