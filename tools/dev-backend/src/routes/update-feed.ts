// The update feed the desktop updater reads ("/latest.json") and the update
// files it downloads ("/updates/:name"). Nothing is published until a test
// publishes a feed through the control API; until then the feed answers 204,
// which the updater reads as "no update". Each file counts its downloads, so
// that a test sees how many times the application fetched it.
import { HttpError, bodyFields, json, type JsonValue, type Route } from "../http.ts";
import type { Store } from "../store.ts";

interface UpdateFile {
  bytes: Buffer;
  downloads: number;
}

interface Published {
  feed?: JsonValue;
  files: Map<string, UpdateFile>;
}

const published = new WeakMap<Store, Published>();

function publishedOf(store: Store): Published {
  let state = published.get(store);
  if (!state) {
    const fresh: Published = { files: new Map() };
    published.set(store, fresh);
    store.onReset(() => {
      fresh.feed = undefined;
      fresh.files.clear();
    });
    state = fresh;
  }
  return state;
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

const FILE_NAME = /^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$/;
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

function checkedFileName(name: unknown): string {
  if (typeof name !== "string" || !FILE_NAME.test(name)) throw new HttpError(400, "Nom de fichier invalide");
  return name;
}

function publishedFile(store: Store, name: string): UpdateFile {
  const file = publishedOf(store).files.get(name);
  if (!file) throw new HttpError(404, "Fichier de mise à jour inconnu");
  return file;
}

export const updateFeedRoutes: Route[] = [
  {
    method: "GET",
    pattern: "/latest.json",
    handler: (_request, { store }) => {
      const { feed } = publishedOf(store);
      return feed === undefined ? json(204) : json(200, feed);
    },
  },
  {
    method: "POST",
    pattern: "/__dev/update-feed",
    handler: (request, { store }) => {
      publishedOf(store).feed = checkedFeed(request.body);
      return json(204);
    },
  },
  {
    method: "DELETE",
    pattern: "/__dev/update-feed",
    handler: (_request, { store }) => {
      publishedOf(store).feed = undefined;
      return json(204);
    },
  },
  {
    method: "GET",
    pattern: "/updates/:name",
    handler: (request, { store }) => {
      const file = publishedFile(store, request.params.name ?? "");
      file.downloads += 1;
      return { status: 200, headers: { "Content-Type": "application/octet-stream" }, bytes: file.bytes };
    },
  },
  {
    // Publishes (or replaces, with a fresh count) the file served under the name.
    method: "POST",
    pattern: "/__dev/update-files",
    handler: (request, { store }) => {
      const fields = bodyFields(request.body);
      const name = checkedFileName(fields.name);
      if (typeof fields.base64 !== "string" || !BASE64.test(fields.base64)) {
        throw new HttpError(400, "Champ base64 invalide");
      }
      publishedOf(store).files.set(name, { bytes: Buffer.from(fields.base64, "base64"), downloads: 0 });
      return json(204);
    },
  },
  {
    method: "GET",
    pattern: "/__dev/update-files/:name",
    handler: (request, { store }) => {
      const file = publishedFile(store, request.params.name ?? "");
      return json(200, { size: file.bytes.length, downloads: file.downloads });
    },
  },
];
