// Cross-origin rules: the application's pages (the custom scheme, and the Vite
// dev server) may call with credentials; every other origin gets no CORS
// header at all, so a browser keeps their pages from reading any answer.
import type { IncomingMessage, ServerResponse } from "node:http";

export const APPLICATION_ORIGINS = ["tolvek://localhost", "http://localhost:5174"];

/** Allowed origins: the application's, plus a comma-separated list from the environment. */
export function allowedOrigins(extra: string | undefined): Set<string> {
  const origins = new Set(APPLICATION_ORIGINS);
  for (const origin of (extra ?? "").split(",")) {
    const trimmed = origin.trim().replace(/\/+$/, "");
    if (trimmed) origins.add(trimmed);
  }
  return origins;
}

const ALLOWED_METHODS = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
const PREFLIGHT_MAX_AGE_SECONDS = "600";

export type CorsVerdict = "no-origin" | "allowed" | "refused";

export function applyCors(request: IncomingMessage, response: ServerResponse, origins: Set<string>): CorsVerdict {
  response.setHeader("Vary", "Origin");
  const origin = request.headers.origin;
  if (origin === undefined) return "no-origin";
  if (!origins.has(origin)) return "refused";
  response.setHeader("Access-Control-Allow-Origin", origin);
  response.setHeader("Access-Control-Allow-Credentials", "true");
  return "allowed";
}

export function isPreflight(request: IncomingMessage): boolean {
  return request.method === "OPTIONS" && request.headers["access-control-request-method"] !== undefined;
}

/** Answers a preflight of an allowed origin; the requested headers are granted as asked. */
export function answerPreflight(request: IncomingMessage, response: ServerResponse): void {
  response.setHeader("Access-Control-Allow-Methods", ALLOWED_METHODS);
  const requested = request.headers["access-control-request-headers"];
  if (typeof requested === "string" && requested.trim() !== "") {
    response.setHeader("Access-Control-Allow-Headers", requested);
  }
  response.setHeader("Access-Control-Max-Age", PREFLIGHT_MAX_AGE_SECONDS);
  response.writeHead(204).end();
}
