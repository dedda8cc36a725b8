// Data events posted by the devices of an account (documents, activities,
// occupancy). The backend keeps what it received so that tests can read it
// through `/__dev/data-events`; each accepted event goes out to the data
// sockets of the account (see data-socket.ts).
import { HttpError, bodyFields, json, type JsonValue, type Route } from "../http.ts";
import { requireUser } from "../identity.ts";
import { areaState } from "./area-state.ts";
import { sendToAccount } from "./data-socket.ts";

const DATA_EVENT_TYPES = new Set([
  "document.created",
  "document.updated",
  "document.deleted",
  "activity.created",
  "activity.updated",
  "occupancy.changed",
]);

interface ReceivedEvent {
  userId: string;
  event: JsonValue;
}

const receivedOf = areaState(() => [] as ReceivedEvent[]);

export const dataEventRoutes: Route[] = [
  {
    method: "POST",
    pattern: "/api/v1/voice-recognition/tolvek-events",
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const fields = bodyFields(request.body);
      if (typeof fields.type !== "string" || !DATA_EVENT_TYPES.has(fields.type)) {
        throw new HttpError(400, "Type d’événement inconnu", "UNKNOWN_EVENT_TYPE");
      }
      receivedOf(context).push({ userId: user.id, event: fields as JsonValue });
      sendToAccount(context, user.id, JSON.stringify(fields));
      return json(202, { accepted: true });
    },
  },
  {
    method: "GET",
    pattern: "/__dev/data-events",
    handler: (_request, context) => json(200, receivedOf(context).map((entry) => ({ ...entry })) as JsonValue),
  },
  {
    method: "DELETE",
    pattern: "/__dev/data-events",
    handler: (_request, context) => {
      receivedOf(context).length = 0;
      return json(204);
    },
  },
];
