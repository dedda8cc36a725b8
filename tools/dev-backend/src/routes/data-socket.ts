// The data-events WebSocket `/ws/tolvek-data?token=`: each signed-in device
// of an account holds one, and every event accepted from a device of the
// account is sent to all of them. The token is checked as a bearer token is;
// the address that carries it is never written to a log. Test controls push
// any frame (malformed ones too), cut sockets and list the open ones.
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket } from "ws";
import type { BackendContext } from "../context.ts";
import { HttpError, bodyFields, json, type JsonValue, type Route } from "../http.ts";
import type { UpgradeRoute } from "../server.ts";
import { areaState } from "./area-state.ts";
import { namedUser } from "./dev-control.ts";

export const DATA_SOCKET_PATH = "/ws/tolvek-data";

interface DataSocket {
  userId: string;
  ws: WebSocket;
  openedAt: number;
}

const socketsOf = areaState(() => new Set<DataSocket>());
const server = new WebSocketServer({ noServer: true, maxPayload: 256 * 1024 });

function userIdOfToken(request: IncomingMessage, context: BackendContext): string | null {
  const token = new URL(request.url ?? "/", "http://localhost").searchParams.get("token");
  if (!token) return null;
  const claims = context.signer.verify(token, Math.floor(context.now() / 1000));
  const session = claims ? context.store.session(claims.sid) : undefined;
  if (!claims || !session || session.userId !== claims.uid || !context.store.userById(claims.uid)) return null;
  return claims.uid;
}

/** Sends a frame (any text) to every open data socket of the account; answers how many got it. */
export function sendToAccount(context: BackendContext, userId: string, text: string): number {
  let sent = 0;
  for (const socket of socketsOf(context)) {
    if (socket.userId !== userId || socket.ws.readyState !== socket.ws.OPEN) continue;
    socket.ws.send(text);
    sent += 1;
  }
  return sent;
}

export const dataSocketUpgrade: UpgradeRoute = {
  path: DATA_SOCKET_PATH,
  handle(request: IncomingMessage, socket: Duplex, head: Buffer, context: BackendContext) {
    const userId = userIdOfToken(request, context);
    if (!userId) {
      socket.end("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    server.handleUpgrade(request, socket, head, (ws) => {
      const sockets = socketsOf(context);
      const entry: DataSocket = { userId, ws, openedAt: context.now() };
      sockets.add(entry);
      // Devices only listen here; what they change goes through the POST route.
      ws.on("message", () => undefined);
      ws.on("error", () => undefined);
      ws.on("close", () => sockets.delete(entry));
    });
  },
};

function accountOf(fields: Record<string, unknown>, context: BackendContext): string | null {
  return fields.userId === undefined && fields.email === undefined ? null : namedUser(fields, context.store).id;
}

export const dataSocketRoutes: Route[] = [
  {
    // {userId|email?, frame?: any JSON, raw?: text}: `raw` goes out as it stands (malformed frames).
    method: "POST",
    pattern: "/__dev/data-socket/push",
    handler: (request, context) => {
      const fields = bodyFields(request.body);
      const text = typeof fields.raw === "string" ? fields.raw : fields.frame !== undefined ? JSON.stringify(fields.frame) : null;
      if (text === null) throw new HttpError(400, "Champ frame ou raw requis");
      const only = accountOf(fields, context);
      let sent = 0;
      const users = new Set([...socketsOf(context)].map((socket) => socket.userId));
      for (const userId of users) if (only === null || userId === only) sent += sendToAccount(context, userId, text);
      return json(200, { sent });
    },
  },
  {
    // {userId|email?}: cuts the sockets (of one account, or all) without a closing handshake.
    method: "POST",
    pattern: "/__dev/data-socket/drop",
    handler: (request, context) => {
      const only = accountOf(bodyFields(request.body ?? {}), context);
      let dropped = 0;
      for (const socket of [...socketsOf(context)]) {
        if (only !== null && socket.userId !== only) continue;
        socket.ws.terminate();
        socketsOf(context).delete(socket);
        dropped += 1;
      }
      return json(200, { dropped });
    },
  },
  {
    method: "GET",
    pattern: "/__dev/data-socket/sockets",
    handler: (_request, context) =>
      json(
        200,
        [...socketsOf(context)]
          .filter((socket) => socket.ws.readyState === socket.ws.OPEN)
          .map((socket) => ({ userId: socket.userId, openedAt: socket.openedAt })) as JsonValue,
      ),
  },
];
