import { htmlToPlainText, isDocumentBodyEmpty, normalizeDocumentTitle, EMPTY_DOCUMENT_HTML } from "./text";

// A document in its two forms: the client form used everywhere in the web
// code and stored locally, and the backend's snake_case form.

export const DOCUMENT_TYPE = "tolvek";
export const AUTOSAVE_DELAY_MS = 800;

export type DocumentStatus = "draft" | "ready";

export interface DocumentRecord {
  id: string;
  documentType: string;
  title: string;
  textContent: string;
  htmlContent: string;
  createdAt: string;
  updatedAt: string;
  status: DocumentStatus;
}

export interface ServerDocument {
  id?: string;
  document_type?: string;
  title?: string | null;
  text_content?: string | null;
  html_content?: string | null;
  created_at?: string | null;
  updated_at?: string | null;
  status?: string | null;
}

export interface DocumentInput {
  title?: string | null;
  textContent?: string | null;
  htmlContent?: string | null;
}

/**
 * A creation may name the id it wants (chosen on this computer), so that
 * asking again after a lost answer finds the same document: an id that
 * exists is refused with a 409.
 */
export interface DocumentCreation extends DocumentInput {
  id?: string;
}

export interface DocumentPatch extends DocumentInput {
  status?: DocumentStatus;
}

export interface DocumentFilter {
  documentType?: string;
  search?: string;
}

const nowIso = () => new Date().toISOString();
const isText = (value: unknown): value is string => typeof value === "string";

export function fromServerDocument(server: ServerDocument): DocumentRecord {
  const html = isText(server.html_content) && server.html_content.trim() !== "" ? server.html_content : EMPTY_DOCUMENT_HTML;
  const createdAt = isText(server.created_at) && server.created_at ? server.created_at : nowIso();
  return {
    id: String(server.id ?? ""),
    documentType: DOCUMENT_TYPE,
    title: normalizeDocumentTitle(server.title),
    textContent: isText(server.text_content) && server.text_content !== "" ? server.text_content : htmlToPlainText(html),
    htmlContent: html,
    createdAt,
    updatedAt: isText(server.updated_at) && server.updated_at ? server.updated_at : createdAt,
    status: server.status === "ready" ? "ready" : "draft",
  };
}

export function toServerBody(
  input: DocumentInput,
): Required<Pick<ServerDocument, "document_type" | "title" | "text_content" | "html_content">> {
  const html = input.htmlContent ?? EMPTY_DOCUMENT_HTML;
  return {
    document_type: DOCUMENT_TYPE,
    title: normalizeDocumentTitle(input.title),
    text_content: input.textContent ?? htmlToPlainText(html),
    html_content: html,
  };
}

/** The body that uploads a local document with its identity and versions. */
export function toUploadBody(record: DocumentRecord): ServerDocument {
  return {
    ...toServerBody(record),
    id: record.id,
    created_at: record.createdAt,
    updated_at: record.updatedAt,
    status: record.status,
  };
}

/** A list answer: an array, or the array under the first of the known keys. */
export function readDocumentListAnswer(answer: unknown): ServerDocument[] {
  if (Array.isArray(answer)) return answer as ServerDocument[];
  if (answer && typeof answer === "object") {
    for (const key of ["records", "documents", "items", "data"]) {
      const value = (answer as Record<string, unknown>)[key];
      if (value !== undefined) return Array.isArray(value) ? (value as ServerDocument[]) : [];
    }
  }
  return [];
}

/** A record read back from local storage; null for anything that is not one. */
export function readStoredDocument(value: unknown): DocumentRecord | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  if (!isText(stored.id) || stored.id === "") return null;
  const html = isText(stored.htmlContent) && stored.htmlContent !== "" ? stored.htmlContent : EMPTY_DOCUMENT_HTML;
  const createdAt = isText(stored.createdAt) ? stored.createdAt : nowIso();
  return {
    id: stored.id,
    documentType: DOCUMENT_TYPE,
    title: normalizeDocumentTitle(isText(stored.title) ? stored.title : null),
    textContent: isText(stored.textContent) && stored.textContent !== "" ? stored.textContent : htmlToPlainText(html),
    htmlContent: html,
    createdAt,
    updatedAt: isText(stored.updatedAt) ? stored.updatedAt : createdAt,
    status: stored.status === "ready" ? "ready" : "draft",
  };
}

export function parseDocumentList(json: string | null | undefined): DocumentRecord[] {
  if (!json) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.flatMap((entry) => {
    const record = readStoredDocument(entry);
    return record ? [record] : [];
  });
}

export function newLocalDocumentId(): string {
  if (typeof globalThis.crypto?.randomUUID === "function") return globalThis.crypto.randomUUID();
  return `doc-${Date.now()}-${Math.random().toString(36).slice(2, 10).padEnd(8, "0")}`;
}

export function statusForBody(html: string, text: string): DocumentStatus {
  return isDocumentBodyEmpty(html, text) ? "draft" : "ready";
}

/** Records whose title or text holds the search (trimmed, any case); all of them without one. */
export function matchesSearch(record: DocumentRecord, search: string | undefined): boolean {
  const needle = (search ?? "").trim().toLowerCase();
  if (needle === "") return true;
  return `${record.title}\n${record.textContent}`.toLowerCase().includes(needle);
}
