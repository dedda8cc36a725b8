// Test view of the account rooms of the recognition WebSocket: who is
// present, with which role and kind of device, and which relays they sent.
import { json, type JsonValue, type Route } from "../http.ts";
import { recognitionOf } from "../recognition/service.ts";

export const presenceRoutes: Route[] = [
  {
    method: "GET",
    pattern: "/__dev/rooms",
    handler: (_request, context) => json(200, recognitionOf(context).rooms.members() as JsonValue),
  },
  {
    method: "GET",
    pattern: "/__dev/rooms/relays",
    handler: (_request, context) => json(200, recognitionOf(context).rooms.relays() as unknown as JsonValue),
  },
];
