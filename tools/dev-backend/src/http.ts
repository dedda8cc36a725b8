// Request/response plumbing shared by every route file: a route table matched
// by method and path pattern, JSON bodies, and errors carried as values of
// HttpError so that handlers stay linear.
import type { IncomingMessage } from "node:http";
import type { BackendContext } from "./context.ts";

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue | undefined };

export interface RouteRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  params: Record<string, string>;
  headers: IncomingMessage["headers"];
  /** Parsed JSON body; undefined when the request carried none. */
  body: unknown;
}

export interface RouteResponse {
  status: number;
  body?: JsonValue;
  headers?: Record<string, string>;
  /** Bytes sent as they are (with their own Content-Type header) instead of a JSON body. */
  bytes?: Buffer;
}

export type RouteHandler = (request: RouteRequest, context: BackendContext) => RouteResponse | Promise<RouteResponse>;

export interface Route {
  method: "GET" | "POST" | "PUT" | "PATCH" | "DELETE";
  /** Literal segments and `:name` parameters, e.g. "/api/v1/workspaces/:id/connect". */
  pattern: string;
  handler: RouteHandler;
}

export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly detail: string,
    readonly code?: string,
  ) {
    super(detail);
  }

  toResponse(): RouteResponse {
    const body: Record<string, string> = { detail: this.detail };
    if (this.code) body.code = this.code;
    return { status: this.status, body };
  }
}

export function json(status: number, body?: JsonValue): RouteResponse {
  return body === undefined ? { status } : { status, body };
}

interface CompiledRoute extends Route {
  segments: string[];
}

export type RouteMatch =
  { kind: "found"; route: Route; params: Record<string, string> } | { kind: "method-not-allowed" } | { kind: "not-found" };

export class Router {
  private readonly routes: CompiledRoute[] = [];

  constructor(routes: Route[] = []) {
    for (const route of routes) this.add(route);
  }

  add(route: Route): void {
    const clash = this.routes.find((known) => known.method === route.method && known.pattern === route.pattern);
    if (clash) throw new Error(`route declared twice: ${route.method} ${route.pattern}`);
    this.routes.push({ ...route, segments: splitPath(route.pattern) });
  }

  match(method: string, path: string): RouteMatch {
    const segments = splitPath(path);
    let pathKnown = false;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, segments);
      if (!params) continue;
      if (route.method === method) return { kind: "found", route, params };
      pathKnown = true;
    }
    return pathKnown ? { kind: "method-not-allowed" } : { kind: "not-found" };
  }
}

function splitPath(path: string): string[] {
  return path.split("/").filter((segment) => segment.length > 0);
}

function matchSegments(pattern: string[], actual: string[]): Record<string, string> | null {
  if (pattern.length !== actual.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const expected = pattern[i]!;
    const segment = actual[i]!;
    if (expected.startsWith(":")) {
      try {
        params[expected.slice(1)] = decodeURIComponent(segment);
      } catch {
        return null;
      }
    } else if (expected !== segment) {
      return null;
    }
  }
  return params;
}

const MAX_BODY_BYTES = 1024 * 1024;

/** Reads and parses a JSON body; an empty body gives undefined. */
export async function readJsonBody(request: IncomingMessage): Promise<unknown> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of request) {
    const buffer = chunk as Buffer;
    size += buffer.length;
    if (size > MAX_BODY_BYTES) throw new HttpError(413, "Corps de requête trop volumineux");
    chunks.push(buffer);
  }
  const text = Buffer.concat(chunks).toString("utf8").trim();
  if (text.length === 0) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, "Corps JSON invalide", "INVALID_JSON");
  }
}

/** The body as an object of fields; anything else (array, text, none) reads as empty. */
export function bodyFields(body: unknown): Record<string, unknown> {
  return typeof body === "object" && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}

export function optionalText(fields: Record<string, unknown>, key: string): string | undefined {
  const value = fields[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") throw new HttpError(400, `Champ ${key} invalide`);
  return value;
}
