import { describe, expect, it } from "vitest";
import { loadAppConfig } from "../config/app-config";

describe("build-time configuration", () => {
  it.each([
    { env: {}, api: "http://localhost:8787", hub: "http://localhost:5173", environment: "local" },
    {
      env: { VITE_API_BASE_URL: "", VITE_ENVIRONMENT: " " },
      api: "http://localhost:8787",
      hub: "http://localhost:5173",
      environment: "local",
    },
    {
      env: { VITE_API_BASE_URL: "https://api.exemple.fr/", VITE_HUB_URL: "https://hub.exemple.fr", VITE_ENVIRONMENT: "production" },
      api: "https://api.exemple.fr",
      hub: "https://hub.exemple.fr",
      environment: "production",
    },
    {
      env: { VITE_API_BASE_URL: "http://127.0.0.1:9000", VITE_ENVIRONMENT: "production" },
      api: "http://127.0.0.1:9000",
      hub: "http://localhost:5173",
      environment: "production",
    },
  ])("$env", ({ env, api, hub, environment }) => {
    expect(loadAppConfig(env)).toMatchObject({ API_BASE_URL: api, HUB_URL: hub, ENVIRONMENT: environment });
  });

  it.each([
    { VITE_API_BASE_URL: "pas une url" },
    { VITE_API_BASE_URL: "ftp://api.exemple.fr" },
    { VITE_ENVIRONMENT: "staging" },
    { VITE_API_BASE_URL: "http://api.exemple.fr", VITE_ENVIRONMENT: "production" },
  ])("refuses %j", (env) => {
    expect(() => loadAppConfig(env)).toThrow();
  });

  it("derives the WebSocket origin from the API origin", async () => {
    const { apiWebSocketUrl, getApiWebSocketBaseUrl } = await import("../config/app-config");
    expect(getApiWebSocketBaseUrl()).toBe("ws://localhost:8787");
    expect(apiWebSocketUrl("/ws/tolvek-data")).toBe("ws://localhost:8787/ws/tolvek-data");
  });
});
