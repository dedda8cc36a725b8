// The update feed the desktop updater reads ("/latest.json"). Nothing is
// published until a test publishes a feed through the control API; until
// then the feed answers 204, which the updater reads as "no update".
import { HttpError, bodyFields, json, type JsonValue, type Route } from "../http.ts";
import type { Store } from "../store.ts";

const published = new WeakMap<Store, JsonValue>();
const watched = new WeakSet<Store>();

function feedOf(store: Store): JsonValue | undefined {
  if (!watched.has(store)) {
    watched.add(store);
    store.onReset(() => published.delete(store));
  }
  return published.get(store);
}

function checkedFeed(body: unknown): JsonValue {
  const fields = bodyFields(body);
  if (typeof fields.version !== "string" || fields.version.trim() === "") {
    throw new HttpError(400, "Champ version invalide");
  }
  const platforms = bodyFields(fields.platforms);
  if (Object.keys(platforms).length === 0) throw new HttpError(400, "Champ platforms invalide");
  for (const [name, entry] of Object.entries(platforms)) {
    const { url, signature } = bodyFields(entry);
    if (typeof url !== "string" || typeof signature !== "string") {
      throw new HttpError(400, `Entrée ${name} invalide : url et signature attendues`);
    }
  }
  return fields as JsonValue;
}

export const updateFeedRoutes: Route[] = [
  {
    method: "GET",
    pattern: "/latest.json",
    handler: (_request, { store }) => {
      const feed = feedOf(store);
      return feed === undefined ? json(204) : json(200, feed);
    },
  },
  {
    method: "POST",
    pattern: "/__dev/update-feed",
    handler: (request, { store }) => {
      const feed = checkedFeed(request.body);
      feedOf(store);
      published.set(store, feed);
      return json(204);
    },
  },
  {
    method: "DELETE",
    pattern: "/__dev/update-feed",
    handler: (_request, { store }) => {
      published.delete(store);
      return json(204);
    },
  },
];
