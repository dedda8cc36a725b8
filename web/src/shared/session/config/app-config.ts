import { z } from "zod";

// Where the backend and the account hub are, fixed when the bundle is built.
// A local build talks to tools/dev-backend.

const LOOPBACK_HOSTS = new Set(["localhost", "127.0.0.1", "[::1]"]);

const unsetWhenEmpty = (value: unknown) => (typeof value === "string" && value.trim() === "" ? undefined : value);

const origin = z
  .string()
  .trim()
  .refine((text) => {
    try {
      const { protocol } = new URL(text);
      return protocol === "http:" || protocol === "https:";
    } catch {
      return false;
    }
  }, "origine http(s) attendue")
  .transform((text) => text.replace(/\/+$/, ""));

export const appConfigSchema = z
  .object({
    API_BASE_URL: z.preprocess(unsetWhenEmpty, origin.default("http://localhost:8787")),
    HUB_URL: z.preprocess(unsetWhenEmpty, origin.default("http://localhost:5173")),
    WEB_APP_ORIGIN: z.preprocess(unsetWhenEmpty, origin.default("http://localhost:5174")),
    ENVIRONMENT: z.preprocess(unsetWhenEmpty, z.enum(["local", "preview", "production"]).default("local")),
  })
  .superRefine((config, context) => {
    // Bearer tokens travel with every call: a shipped build never sends them
    // over clear HTTP, except to this machine.
    if (config.ENVIRONMENT !== "production") return;
    for (const key of ["API_BASE_URL", "HUB_URL"] as const) {
      const url = new URL(config[key]);
      if (url.protocol !== "https:" && !LOOPBACK_HOSTS.has(url.hostname)) {
        context.addIssue({ code: "custom", path: [key], message: "HTTPS obligatoire en production" });
      }
    }
  });

export type AppConfig = z.infer<typeof appConfigSchema>;

export function loadAppConfig(env: Record<string, unknown>): AppConfig {
  return appConfigSchema.parse({
    API_BASE_URL: env.VITE_API_BASE_URL,
    HUB_URL: env.VITE_HUB_URL,
    WEB_APP_ORIGIN: env.VITE_WEB_APP_ORIGIN,
    ENVIRONMENT: env.VITE_ENVIRONMENT,
  });
}

export const appConfig: AppConfig = loadAppConfig(import.meta.env);

export function getApiBaseUrl(): string {
  return appConfig.API_BASE_URL;
}

export function getHubUrl(): string {
  return appConfig.HUB_URL;
}

export function getWebAppOrigin(): string {
  return appConfig.WEB_APP_ORIGIN;
}

/** The backend's WebSocket origin: same host, ws or wss after the HTTP scheme. */
export function getApiWebSocketBaseUrl(): string {
  return getApiBaseUrl().replace(/^http(s?):/, (_match, secure: string) => `ws${secure}:`);
}

/** A WebSocket URL of the backend for `path` (beginning with "/"). */
export function apiWebSocketUrl(path: string): string {
  return `${getApiWebSocketBaseUrl()}${path}`;
}
