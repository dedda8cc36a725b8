// A minimal account hub and a plain-HTTP host of the built web application,
// so that the sign-in callback pages run in a real browser against this
// backend. The hub signs a test account in on "/login" and "/register" and
// sends the browser back to the callback with the two tokens appended.
//
// The hub hands tokens only to callbacks it knows: a page of an allowed web
// application origin ("/hub-auth" or "/desktop-auth/<port>/<nonce>") or the
// desktop application's loopback listener; anything else would let any site
// collect a signed-in user's tokens.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import type { BackendContext } from "./context.ts";
import { issueAccessToken } from "./identity.ts";
import { DuplicateUserError } from "./store.ts";

export const DEFAULT_HUB_PORT = 5173;
export const DEFAULT_WEB_APP_PORT = 5174;
export const DEFAULT_TEST_EMAIL = "medecin@exemple.fr";
const LOOPBACK_PORT_MIN = 5170;
const LOOPBACK_PORT_MAX = 5179;
const MAX_FORM_BYTES = 16 * 1024;

export interface HubServer {
  url: string;
  port: number;
  close(): Promise<void>;
}

export interface HubServerOptions {
  /** 0 picks a free port. */
  port?: number;
  /** The account hub's pages; without it only the web application is served. */
  hub?: { context: BackendContext; webAppOrigins: Iterable<string> };
  /** The built web application (web/dist), served for every other path. */
  webDist?: string | null;
}

type Mode = "login" | "register";

/** Where the hub may send tokens. Answers null for any other address. */
export function acceptedCallback(text: string | null, webAppOrigins: Set<string>): URL | null {
  if (!text) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.search || url.hash || url.username || url.password) return null;
  if (url.protocol === "http:" && url.hostname === "127.0.0.1") {
    const port = Number(url.port);
    const listener = port >= LOOPBACK_PORT_MIN && port <= LOOPBACK_PORT_MAX && /^\/hub-auth\/[0-9a-fA-F]{32,128}$/.test(url.pathname);
    return listener ? url : null;
  }
  if (!webAppOrigins.has(url.origin)) return null;
  if (url.pathname === "/hub-auth" || /^\/desktop-auth\/517\d\/[0-9a-fA-F]{32,128}$/.test(url.pathname)) return url;
  return null;
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title: string, body: string): string {
  return `<!doctype html><html lang="fr"><head><meta charset="utf-8"><meta name="referrer" content="no-referrer"><title>${escapeHtml(title)}</title></head><body style="font-family:system-ui;max-width:28rem;margin:3rem auto">${body}</body></html>`;
}

function formPage(mode: Mode, callback: string, scope: string, error?: string): string {
  const title = mode === "login" ? "Connexion à Velkaro Hub" : "Créer un compte Velkaro Hub";
  const names =
    mode === "register"
      ? `<label>Prénom <input name="firstName" value="Camille"></label><label>Nom <input name="lastName" value="Martin"></label>`
      : "";
  return page(
    title,
    `<h1>${title}</h1>${error ? `<p role="alert">${escapeHtml(error)}</p>` : ""}
<form method="post" action="/${mode}" style="display:flex;flex-direction:column;gap:.75rem">
<label>Adresse e-mail <input name="email" type="email" value="${DEFAULT_TEST_EMAIL}" required></label>${names}
<input type="hidden" name="callback" value="${escapeHtml(callback)}"><input type="hidden" name="scope" value="${escapeHtml(scope)}">
<button type="submit">${mode === "login" ? "Se connecter" : "Créer le compte"}</button></form>`,
  );
}

function sendHtml(response: ServerResponse, status: number, html: string): void {
  response.writeHead(status, {
    "Content-Type": "text/html; charset=utf-8",
    "Content-Length": Buffer.byteLength(html),
    "Cache-Control": "no-store",
    "Referrer-Policy": "no-referrer",
  });
  response.end(html);
}

async function readForm(request: IncomingMessage): Promise<URLSearchParams | null> {
  let size = 0;
  const chunks: Buffer[] = [];
  for await (const chunk of request) {
    size += (chunk as Buffer).length;
    if (size > MAX_FORM_BYTES) return null;
    chunks.push(chunk as Buffer);
  }
  return new URLSearchParams(Buffer.concat(chunks).toString("utf8"));
}

async function signIn(
  request: IncomingMessage,
  response: ServerResponse,
  mode: Mode,
  hub: NonNullable<HubServerOptions["hub"]>,
  origins: Set<string>,
): Promise<void> {
  const form = await readForm(request);
  if (!form) return sendHtml(response, 413, page("Erreur", "<p>Formulaire trop long.</p>"));
  const callback = acceptedCallback(form.get("callback"), origins);
  if (!callback) return sendHtml(response, 400, page("Erreur", "<p>Adresse de retour refusée.</p>"));
  const scope = form.get("scope") || "hub";
  const email = (form.get("email") ?? "").trim();
  if (!email.includes("@")) {
    return sendHtml(response, 400, formPage(mode, callback.href, scope, "Adresse e-mail invalide."));
  }
  const { store } = hub.context;
  let user = store.userByEmail(email);
  if (mode === "register") {
    try {
      user = store.createUser({ email, firstName: form.get("firstName") ?? "", lastName: form.get("lastName") ?? "" });
    } catch (error) {
      if (!(error instanceof DuplicateUserError)) throw error;
      return sendHtml(response, 409, formPage(mode, callback.href, scope, "Un compte existe déjà pour cette adresse."));
    }
  }
  // The test account of a fresh backend: signing in creates it.
  user ??= store.createUser({ email, firstName: "Camille", lastName: "Martin" });
  const { session, refreshToken } = store.openSession(user.id, { workspaceId: null, scope }, hub.context.now());
  const access = issueAccessToken(hub.context, user, session);
  const target = `${callback.href}/${encodeURIComponent(access)}/${encodeURIComponent(refreshToken)}`;
  response.writeHead(303, { Location: target, "Cache-Control": "no-store", "Referrer-Policy": "no-referrer" });
  response.end();
}

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".wav": "audio/wav",
  ".mp3": "audio/mpeg",
  ".webp": "image/webp",
};

/** A file of the build for that path, else index.html (the application routes in the page). */
async function serveWebApp(response: ServerResponse, root: string, path: string, headOnly: boolean): Promise<void> {
  let decoded: string;
  try {
    decoded = decodeURIComponent(path);
  } catch {
    decoded = "/";
  }
  const candidate = resolve(root, "." + normalize("/" + decoded));
  let file = join(root, "index.html");
  if (candidate.startsWith(root + sep)) {
    const info = await stat(candidate).catch(() => null);
    if (info?.isFile()) file = candidate;
  }
  const body = await readFile(file).catch(() => null);
  if (!body) return sendHtml(response, 404, page("Introuvable", "<p>Application web non construite.</p>"));
  response.writeHead(200, {
    "Content-Type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream",
    "Content-Length": body.length,
    "Cache-Control": file.endsWith("index.html") ? "no-store" : "public, max-age=3600",
    // The callback pages carry tokens in their address.
    "Referrer-Policy": "no-referrer",
  });
  response.end(headOnly ? undefined : body);
}

export async function startHubServer(options: HubServerOptions): Promise<HubServer> {
  const root = options.webDist ? resolve(options.webDist) : null;
  let origins = new Set<string>();

  const handle = async (request: IncomingMessage, response: ServerResponse) => {
    const method = (request.method ?? "GET").toUpperCase();
    const url = new URL(request.url ?? "/", "http://localhost");
    const mode = url.pathname === "/login" || url.pathname === "/register" ? (url.pathname.slice(1) as Mode) : null;
    if (mode && options.hub) {
      if (method === "POST") return signIn(request, response, mode, options.hub, origins);
      if (method === "GET") {
        const callback = acceptedCallback(url.searchParams.get("callback"), origins);
        if (!callback) return sendHtml(response, 400, page("Erreur", "<p>Adresse de retour refusée.</p>"));
        return sendHtml(response, 200, formPage(mode, callback.href, url.searchParams.get("scope") ?? "hub"));
      }
    }
    if (root && (method === "GET" || method === "HEAD")) return serveWebApp(response, root, url.pathname, method === "HEAD");
    sendHtml(response, method === "GET" ? 404 : 405, page("Introuvable", "<p>Introuvable.</p>"));
  };

  const server: Server = createServer((request, response) => {
    handle(request, response).catch((error: unknown) => {
      console.error("[dev-backend] erreur du hub", error instanceof Error ? error.message : String(error));
      if (!response.headersSent) sendHtml(response, 500, page("Erreur", "<p>Erreur interne.</p>"));
      else response.destroy();
    });
  });
  await new Promise<void>((done, fail) => {
    server.once("error", fail);
    server.listen({ host: "127.0.0.1", port: options.port ?? DEFAULT_HUB_PORT }, () => {
      server.off("error", fail);
      done();
    });
  });
  const port = (server.address() as AddressInfo).port;
  // The server's own pages are a web application origin too.
  origins = new Set([...(options.hub?.webAppOrigins ?? []), `http://localhost:${port}`, `http://127.0.0.1:${port}`]);
  return {
    url: `http://localhost:${port}`,
    port,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

export interface HubPairOptions {
  context: BackendContext;
  /** The backend's allowed origins; those of web pages are web application origins. */
  origins: Iterable<string>;
  hubPort: number;
  webAppPort: number;
  webDist: string;
}

/**
 * The hub and the web application on their own ports, as the default build
 * expects them. A port already taken (the Vite dev server on the web
 * application's port, for one) is reported and left alone.
 */
export async function startHubPair(options: HubPairOptions): Promise<{ close(): Promise<void> }> {
  const webOrigins = [...options.origins].filter((origin) => /^https?:\/\//.test(origin));
  webOrigins.push(`http://localhost:${options.webAppPort}`, `http://127.0.0.1:${options.webAppPort}`);
  const started: HubServer[] = [];
  const attempts = [
    {
      name: "hub",
      options: { port: options.hubPort, hub: { context: options.context, webAppOrigins: webOrigins }, webDist: options.webDist },
    },
    { name: "application web", options: { port: options.webAppPort, webDist: options.webDist } },
  ];
  for (const attempt of attempts) {
    try {
      const server = await startHubServer(attempt.options);
      started.push(server);
      console.log(`dev-backend ${attempt.name} on ${server.url}`);
    } catch (error) {
      console.warn(`dev-backend ${attempt.name} non démarré : ${error instanceof Error ? error.message : String(error)}`);
    }
  }
  return { close: async () => void (await Promise.all(started.map((server) => server.close()))) };
}
