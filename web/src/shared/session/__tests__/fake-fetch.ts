import { vi } from "vitest";

// A scripted backend for the HTTP client: each route answers from a queue of
// replies (the last one repeats), and every call is recorded.

export interface RecordedCall {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

export interface JsonReply {
  status: number;
  body?: unknown;
  text?: string;
  headers?: Record<string, string>;
}

export type Reply = JsonReply | { networkError: true } | (() => Promise<Response> | Response);

export interface FakeFetch {
  calls: RecordedCall[];
  on(method: string, path: string, ...replies: Reply[]): void;
  callsTo(method: string, path: string): RecordedCall[];
}

export function toResponse({ status, body, text, headers }: JsonReply): Response {
  const payload = text ?? (body === undefined ? null : JSON.stringify(body));
  return new Response(status === 204 ? null : payload, { status, headers });
}

export function installFakeFetch(baseUrl = "http://localhost:8787"): FakeFetch {
  const routes = new Map<string, Reply[]>();
  const calls: RecordedCall[] = [];
  vi.stubGlobal("fetch", async (input: string | URL, init: RequestInit = {}) => {
    const url = new URL(String(input));
    if (url.origin !== new URL(baseUrl).origin) throw new TypeError(`unexpected origin ${url.origin}`);
    const method = (init.method ?? "GET").toUpperCase();
    const path = url.pathname + url.search;
    const headers = Object.fromEntries(new Headers(init.headers).entries());
    calls.push({ method, path, headers, body: init.body ? JSON.parse(String(init.body)) : undefined });
    const queue = routes.get(`${method} ${url.pathname}`);
    if (!queue || queue.length === 0) return new Response("introuvable", { status: 404 });
    const reply = queue.length > 1 ? queue.shift()! : queue[0]!;
    if (typeof reply === "function") return reply();
    if ("networkError" in reply) throw new TypeError("Failed to fetch");
    return toResponse(reply);
  });
  return {
    calls,
    on(method, path, ...replies) {
      routes.set(`${method} ${path}`, replies);
    },
    callsTo(method, path) {
      return calls.filter((call) => call.method === method && call.path.split("?")[0] === path);
    },
  };
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => {
    resolve = done;
  });
  return { promise, resolve };
}
