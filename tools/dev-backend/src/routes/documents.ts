// The documents of an account: list with type and search, creation (with a
// client id when uploading local drafts: 409 when it exists), reading,
// replacing and deleting. Deleting a document unlinks its history records.
import { randomUUID } from "node:crypto";
import type { BackendContext } from "../context.ts";
import { HttpError, bodyFields, json, optionalText, type JsonValue, type Route } from "../http.ts";
import { requireUser } from "../identity.ts";

export interface StoredDocument {
  id: string;
  owner: string;
  documentType: string;
  title: string;
  textContent: string;
  htmlContent: string;
  createdAt: string;
  updatedAt: string;
  status: "draft" | "ready";
}

const MAX_ID_LENGTH = 200;
const NOT_FOUND = new HttpError(404, "Document introuvable", "NOT_FOUND");

const areas = new WeakMap<object, Map<string, StoredDocument>>();
const deleteListeners = new WeakMap<object, Array<(owner: string, id: string) => void>>();

/** The documents of one backend, emptied with its store. */
export function documentsOf(context: BackendContext): Map<string, StoredDocument> {
  let documents = areas.get(context.store);
  if (!documents) {
    const made = new Map<string, StoredDocument>();
    context.store.onReset(() => made.clear());
    areas.set(context.store, made);
    documents = made;
  }
  return documents;
}

/** Lets another area follow deletions (the history unlinks its records). */
export function onDocumentDeleted(context: BackendContext, listener: (owner: string, id: string) => void): void {
  const listeners = deleteListeners.get(context.store) ?? [];
  if (!listeners.includes(listener)) listeners.push(listener);
  deleteListeners.set(context.store, listeners);
}

const ownerOf = (request: Parameters<Route["handler"]>[0], context: BackendContext) => `user:${requireUser(request, context).user.id}`;

function toJson(document: StoredDocument): JsonValue {
  return {
    id: document.id,
    document_type: document.documentType,
    title: document.title,
    text_content: document.textContent,
    html_content: document.htmlContent,
    created_at: document.createdAt,
    updated_at: document.updatedAt,
    status: document.status,
  };
}

const plainText = (html: string) =>
  html
    .replace(/<br\s*\/?\s*>/gi, "\n")
    .replace(/<\/(?:p|h[1-6]|li|div|blockquote)\s*>/gi, "\n")
    .replace(/<[^>]*>/g, "")
    .trim();

/** The writable fields of a body; absent ones keep `base`'s. */
function contentOf(fields: Record<string, unknown>, base?: StoredDocument) {
  const html = optionalText(fields, "html_content") ?? base?.htmlContent ?? "<p></p>";
  const text = optionalText(fields, "text_content") ?? plainText(html);
  const title = (optionalText(fields, "title") ?? base?.title ?? "").trim() || "Sans titre";
  const documentType = optionalText(fields, "document_type") ?? base?.documentType ?? "tolvek";
  return {
    htmlContent: html.trim() === "" ? "<p></p>" : html,
    textContent: text,
    title,
    documentType,
    status: (text.trim() === "" ? "draft" : "ready") as StoredDocument["status"],
  };
}

function owned(context: BackendContext, owner: string, id: string): StoredDocument {
  const document = documentsOf(context).get(id);
  if (!document || document.owner !== owner) throw NOT_FOUND;
  return document;
}

const isoText = (fields: Record<string, unknown>, key: string) => {
  const value = optionalText(fields, key);
  return value !== undefined && !Number.isNaN(Date.parse(value)) ? new Date(value).toISOString() : undefined;
};

export const documentRoutes: Route[] = [
  {
    method: "GET",
    pattern: "/api/v1/documents",
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const type = request.query.get("document_type");
      const search = (request.query.get("search") ?? "").trim().toLowerCase();
      const list = [...documentsOf(context).values()]
        .filter((document) => document.owner === owner && (!type || document.documentType === type))
        .filter((document) => search === "" || `${document.title}\n${document.textContent}`.toLowerCase().includes(search))
        .sort((a, b) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
      return json(200, { documents: list.map(toJson) });
    },
  },
  {
    method: "POST",
    pattern: "/api/v1/documents",
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const fields = bodyFields(request.body);
      const wantedId = optionalText(fields, "id");
      if (wantedId !== undefined && (wantedId.trim() === "" || wantedId.length > MAX_ID_LENGTH)) {
        throw new HttpError(400, "Champ id invalide");
      }
      const documents = documentsOf(context);
      // An upload whose first answer was lost comes again with the same id.
      if (wantedId !== undefined && documents.has(wantedId)) throw new HttpError(409, "Ce document existe déjà", "CONFLICT");
      const now = new Date(context.now()).toISOString();
      const createdAt = isoText(fields, "created_at") ?? now;
      const document: StoredDocument = {
        id: wantedId ?? `doc_${randomUUID()}`,
        owner,
        ...contentOf(fields),
        createdAt,
        updatedAt: isoText(fields, "updated_at") ?? createdAt,
      };
      documents.set(document.id, document);
      return json(201, toJson(document));
    },
  },
  {
    method: "GET",
    pattern: "/api/v1/documents/:id",
    handler: (request, context) => json(200, toJson(owned(context, ownerOf(request, context), request.params.id!))),
  },
  {
    method: "PUT",
    pattern: "/api/v1/documents/:id",
    handler: (request, context) => {
      const current = owned(context, ownerOf(request, context), request.params.id!);
      Object.assign(current, contentOf(bodyFields(request.body), current), { updatedAt: new Date(context.now()).toISOString() });
      return json(200, toJson(current));
    },
  },
  {
    method: "DELETE",
    pattern: "/api/v1/documents/:id",
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const document = owned(context, owner, request.params.id!);
      documentsOf(context).delete(document.id);
      for (const listener of deleteListeners.get(context.store) ?? []) listener(owner, document.id);
      return json(204);
    },
  },
];
