// The HTTP server: CORS, the test-control guard, fault injection, then the
// route table. WebSocket areas of later contract parts plug into `upgrades`.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo, Socket } from "node:net";
import type { Duplex } from "node:stream";
import type { BackendContext } from "./context.ts";
import { allowedOrigins, answerPreflight, applyCors, isPreflight } from "./cors.ts";
import { HttpError, Router, readJsonBody, type Route, type RouteResponse } from "./http.ts";
import { allRoutes, allUpgrades } from "./routes/index.ts";
import { Store } from "./store.ts";
import { TokenSigner, resolveSigningKey } from "./tokens.ts";

export const DEFAULT_PORT = 8787;
const DEV_CONTROL_PREFIX = "/__dev/";

export interface UpgradeRoute {
  path: string;
  handle(request: IncomingMessage, socket: Duplex, head: Buffer, context: BackendContext): void;
}

export interface DevBackendOptions {
  /** 0 picks a free port. */
  port?: number;
  /** Defaults to a random key made for this process. */
  signingKey?: string;
  /** Origins allowed besides the application's own. */
  extraOrigins?: string;
  accessTokenTtlSeconds?: number;
  routes?: Route[];
  upgrades?: UpgradeRoute[];
}

export interface DevBackend {
  url: string;
  port: number;
  context: BackendContext;
  close(): Promise<void>;
}

export async function startDevBackend(options: DevBackendOptions = {}): Promise<DevBackend> {
  const context: BackendContext = {
    store: new Store(),
    signer: new TokenSigner(resolveSigningKey(options.signingKey)),
    accessTokenTtlSeconds: options.accessTokenTtlSeconds ?? 900,
    now: () => Date.now(),
  };
  const router = new Router(options.routes ?? allRoutes);
  const origins = allowedOrigins(options.extraOrigins);
  const upgrades = options.upgrades ?? allUpgrades;
  const sockets = new Set<Socket>();

  const handler = (request: IncomingMessage, response: ServerResponse) => {
    handleRequest(request, response, context, router, origins).catch((error: unknown) => {
      console.error("[dev-backend] erreur interne", error);
      if (!response.headersSent) sendJson(response, { status: 500, body: { detail: "Erreur interne" } });
      else response.destroy();
    });
  };
  const onUpgrade = (request: IncomingMessage, socket: Duplex, head: Buffer) => {
    const path = new URL(request.url ?? "/", "http://localhost").pathname;
    const route = upgrades.find((candidate) => candidate.path === path);
    const origin = request.headers.origin;
    if (!route || (origin !== undefined && !origins.has(origin))) {
      socket.end(`HTTP/1.1 ${route ? "403 Forbidden" : "404 Not Found"}\r\nConnection: close\r\n\r\n`);
      return;
    }
    route.handle(request, socket, head, context);
  };

  // Loopback only, on both address families: "localhost" may resolve to either.
  const servers: Server[] = [];
  const listen = (host: string, port: number) =>
    new Promise<Server>((resolve, reject) => {
      const server = createServer(handler);
      server.on("upgrade", onUpgrade);
      server.on("connection", (socket) => {
        sockets.add(socket);
        socket.on("close", () => sockets.delete(socket));
      });
      server.once("error", reject);
      server.listen({ host, port }, () => {
        server.off("error", reject);
        resolve(server);
      });
    });

  const first = await listen("127.0.0.1", options.port ?? DEFAULT_PORT);
  servers.push(first);
  const port = (first.address() as AddressInfo).port;
  try {
    servers.push(await listen("::1", port));
  } catch {
    // No IPv6 loopback on this machine: IPv4 alone serves "localhost".
  }

  return {
    url: `http://localhost:${port}`,
    port,
    context,
    close: async () => {
      for (const socket of sockets) socket.destroy();
      await Promise.all(servers.map((server) => new Promise<void>((resolve) => server.close(() => resolve()))));
    },
  };
}

async function handleRequest(
  request: IncomingMessage,
  response: ServerResponse,
  context: BackendContext,
  router: Router,
  origins: Set<string>,
): Promise<void> {
  const method = (request.method ?? "GET").toUpperCase();
  const url = new URL(request.url ?? "/", "http://localhost");
  const path = url.pathname;
  const cors = applyCors(request, response, origins);

  if (isPreflight(request)) {
    if (cors === "allowed") answerPreflight(request, response);
    else sendJson(response, { status: 403, body: { detail: "Origine non autorisée" } });
    return;
  }

  const isDevControl = path.startsWith(DEV_CONTROL_PREFIX);
  // A page of any other site could still send simple requests here: the
  // control API never acts on them.
  if (isDevControl && cors === "refused") {
    sendJson(response, { status: 403, body: { detail: "Origine non autorisée" } });
    return;
  }

  const record = isDevControl ? null : context.store.recordRequest(method, path);
  if (!isDevControl) {
    const taken = context.store.takeFault(method, path);
    const fault = taken?.action;
    if (fault?.kind === "drop") {
      request.socket.destroy();
      return;
    }
    if (fault?.kind === "hang") {
      // Never answered; the socket goes when the client gives up or at close().
      request.resume();
      return;
    }
    if (fault?.kind === "delay") {
      // Served as usual, late: the request is read and handled once the time is up.
      await new Promise((resolve) => setTimeout(resolve, fault.ms));
    }
    if (fault?.kind === "hold") {
      // Served as usual once the test removes the fault.
      await context.store.heldUntilReleased(taken!.id);
    }
    if (fault?.kind === "status") {
      record!.status = fault.status;
      sendJson(response, { status: fault.status, body: (fault.body ?? { detail: "Erreur injectée" }) as never });
      return;
    }
  }

  let answer: RouteResponse;
  const match = router.match(method, path);
  if (match.kind === "not-found") {
    answer = { status: 404, body: { detail: "Introuvable" } };
  } else if (match.kind === "method-not-allowed") {
    answer = { status: 405, body: { detail: "Méthode non autorisée" } };
  } else {
    try {
      const body = await readJsonBody(request);
      answer = await match.route.handler(
        { method, path, query: url.searchParams, params: match.params, headers: request.headers, body },
        context,
      );
    } catch (error) {
      if (!(error instanceof HttpError)) throw error;
      answer = error.toResponse();
    }
  }
  if (record) record.status = answer.status;
  sendJson(response, answer);
}

function sendJson(response: ServerResponse, answer: RouteResponse): void {
  for (const [name, value] of Object.entries(answer.headers ?? {})) response.setHeader(name, value);
  if (answer.bytes) {
    response.writeHead(answer.status, { "Content-Length": answer.bytes.length, "Cache-Control": "no-store" });
    response.end(answer.bytes);
    return;
  }
  if (answer.body === undefined || answer.status === 204) {
    response.writeHead(answer.status).end();
    return;
  }
  const text = JSON.stringify(answer.body);
  response.writeHead(answer.status, {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
    "Cache-Control": "no-store",
  });
  response.end(text);
}
