// @vitest-environment node
// The real HTTP client against the real local backend, started for this file.
import { spawn, type ChildProcess } from "node:child_process";
import { once } from "node:events";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { loadSession, type LoadedSession } from "./load-session";

const backendDir = fileURLToPath(new URL("../../../../../tools/dev-backend/", import.meta.url));
let backend: ChildProcess;
let baseUrl: string;

async function control(method: string, path: string, body?: unknown) {
  const response = await fetch(`${baseUrl}${path}`, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return text ? JSON.parse(text) : undefined;
}

const claims = (token: string | null) => JSON.parse(Buffer.from(token!.split(".")[1]!, "base64url").toString());

beforeAll(async () => {
  backend = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: backendDir,
    env: { ...process.env, TOLVEK_DEV_BACKEND_PORT: "0" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  backend.stdout!.setEncoding("utf8");
  while (!/listening on (\S+)/.test(output)) {
    const [chunk] = (await Promise.race([once(backend.stdout!, "data"), once(backend, "exit")])) as [string];
    if (backend.exitCode !== null) throw new Error("dev-backend exited");
    output += chunk;
  }
  baseUrl = /listening on (\S+)/.exec(output)![1]!;
  vi.stubEnv("VITE_API_BASE_URL", baseUrl);
}, 30_000);

afterAll(async () => {
  vi.unstubAllEnvs();
  if (backend && backend.exitCode === null) {
    backend.kill("SIGTERM");
    await once(backend, "exit");
  }
});

describe("session layer against the local backend", () => {
  let session: LoadedSession;

  it("anonymous session, sign-in, expired token refreshed, rejected token retried, refresh outage", { timeout: 30_000 }, async () => {
    session = await loadSession();
    expect(session.getApiBaseUrl()).toBe(baseUrl);

    const anonId = await session.authStore.getState().ensureAnonymousSession();
    expect(anonId).toMatch(/^[0-9a-f-]{36}$/);
    expect(session.currentStorageScope()).toBe(`anon:${anonId}`);

    const user = await control("POST", "/__dev/users", {
      email: "claire@exemple.fr",
      firstName: "Claire",
      lastName: "Martin",
      workspaces: [
        { id: "ws-equipe", name: "Clinique", type: "team" },
        { id: "ws-perso", name: "Cabinet", type: "personal" },
      ],
    });
    const signIn = await control("POST", "/__dev/tokens", { userId: user.id });
    session.authStore.getState().initializeFromTokens(signIn.access_token, signIn.refresh_token);
    await session.authStore.getState().fetchCurrentUser();
    expect(session.authStore.getState().user).toMatchObject({
      id: user.id,
      email: "claire@exemple.fr",
      firstName: "Claire",
      lastName: "Martin",
    });
    expect(session.currentStorageScope()).toBe(`u:${user.id}`);

    await session.selectWorkspace();
    expect(claims(session.authStore.getState().accessToken).wid).toBe("ws-perso");

    // An access token already expired is refreshed before the call, and the refresh token rotates.
    const expired = await control("POST", "/__dev/tokens", { userId: user.id, expiresInSeconds: -30 });
    session.authStore.getState().setTokens(expired.access_token, expired.refresh_token);
    await control("DELETE", "/__dev/requests");
    const listed = await session.apiFetch<unknown[]>(`/api/v1/workspaces?professional_id=${user.professionalId}`);
    expect(listed).toHaveLength(2);
    expect(await control("GET", "/__dev/requests")).toEqual([
      { method: "POST", path: "/auth/refresh-token", status: 200 },
      { method: "GET", path: "/api/v1/workspaces", status: 200 },
    ]);
    const rotated = session.authStore.getState().refreshToken;
    expect(rotated).not.toBe(expired.refresh_token);
    expect(await control("POST", "/auth/refresh-token", { refresh_token: expired.refresh_token })).toMatchObject({
      code: "INVALID_REFRESH_TOKEN",
    });

    // A token the backend rejects is refreshed once and the call retried.
    await control("POST", "/__dev/faults", { path: "/api/v1/workspaces", status: 401, body: { code: "INVALID_TOKEN" } });
    await expect(session.apiFetch(`/api/v1/workspaces?professional_id=${user.professionalId}`)).resolves.toHaveLength(2);
    expect(session.authStore.getState().refreshToken).not.toBe(rotated);

    // A refresh the backend cannot serve keeps the user signed in.
    await control("POST", "/__dev/faults", { path: "/api/v1/workspaces", status: 401 });
    await control("POST", "/__dev/faults", { path: "/auth/refresh-token", status: 500 });
    await expect(session.apiFetch("/api/v1/workspaces")).rejects.toMatchObject({ status: 503, message: "AUTH_REFRESH_UNAVAILABLE" });
    expect(session.authStore.getState().isAuthenticated).toBe(true);

    // A refresh token the backend no longer knows ends the session.
    await control("POST", "/__dev/reset");
    session.authStore.getState().setTokens(expired.access_token, "inconnu");
    await expect(session.apiFetch("/api/v1/workspaces")).rejects.toMatchObject({ status: 401, message: "Session expirée" });
    expect(session.authStore.getState()).toMatchObject({ isAuthenticated: false, anonId });
  });
});
