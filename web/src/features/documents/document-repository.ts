import { ApiError, apiFetch, authStore, currentSessionGeneration, isApiError, isCurrentSessionGeneration } from "@/shared/session";
import { publishDataEvent } from "@/features/remote";
import { DOCUMENT_NOT_FOUND, localDocumentStore } from "./local-document-store";
import {
  DOCUMENT_TYPE,
  fromServerDocument,
  matchesSearch,
  readDocumentListAnswer,
  toServerBody,
  toUploadBody,
  type DocumentFilter,
  type DocumentCreation,
  type DocumentPatch,
  type DocumentRecord,
  type ServerDocument,
} from "./model";
import { isNetworkFailure } from "./errors";
import { EMPTY_DOCUMENT_HTML, htmlToPlainText } from "./text";

// The one access to documents. A signed-in user's documents live on the
// backend; an anonymous user's, and everyone's once the backend is found to
// have no documents endpoint, live in the local store of the current scope.

const COLLECTION = "/api/v1/documents";
const documentPath = (id: string) => `${COLLECTION}/${encodeURIComponent(id)}`;

const DOCUMENT_EXISTS = "Ce document existe déjà";

let endpointUnavailable = false;

/** The account switch forgets that the endpoint was found missing. */
export function resetDocumentsApiAvailability(): void {
  endpointUnavailable = false;
}

export const isDocumentsApiUnavailable = () => endpointUnavailable;

const signedIn = () => authStore.getState().isAuthenticated;
const localOnly = () => !signedIn() || endpointUnavailable;

type Target = "collection" | "document";

/**
 * 405 and 501 say the endpoint does not exist here; so does a 404 on the
 * collection. A 404 on one document only says that document is not there.
 */
const meansNoEndpoint = (error: unknown, target: Target) =>
  isApiError(error) && (error.status === 405 || error.status === 501 || (error.status === 404 && target === "collection"));

const isMissingDocument = (error: unknown, target: Target) => target === "document" && isApiError(error) && error.status === 404;

async function orLocal<T>(target: Target, remote: () => Promise<T>, local: () => Promise<T>): Promise<T> {
  try {
    return await remote();
  } catch (error) {
    if (isMissingDocument(error, target)) throw new ApiError(404, DOCUMENT_NOT_FOUND);
    if (!meansNoEndpoint(error, target)) throw error;
    endpointUnavailable = true;
    return local();
  }
}

export interface DocumentRepository {
  create(input: DocumentCreation): Promise<DocumentRecord>;
  list(filter?: DocumentFilter, signal?: AbortSignal): Promise<DocumentRecord[]>;
  get(id: string, signal?: AbortSignal): Promise<DocumentRecord>;
  update(id: string, patch: DocumentPatch): Promise<DocumentRecord>;
  delete(id: string): Promise<void>;
}

const localRepository: DocumentRepository = {
  async create(input) {
    if (input.id && (await localDocumentStore.get(input.id))) throw new ApiError(409, DOCUMENT_EXISTS);
    return localDocumentStore.create(input);
  },
  list: (filter = {}) => localDocumentStore.list({ ...filter, documentType: DOCUMENT_TYPE }),
  async get(id) {
    const record = await localDocumentStore.get(id);
    if (!record) throw new ApiError(404, DOCUMENT_NOT_FOUND);
    return record;
  },
  update: (id, patch) => localDocumentStore.update(id, patch),
  delete: (id) => localDocumentStore.delete(id),
};

async function remoteCreate(input: DocumentCreation): Promise<DocumentRecord> {
  const body = toServerBody({
    title: input.title,
    textContent: input.textContent ?? "",
    htmlContent: input.htmlContent ?? EMPTY_DOCUMENT_HTML,
  });
  const created = fromServerDocument(
    await apiFetch<ServerDocument>(COLLECTION, { method: "POST", body: input.id ? { ...body, id: input.id } : body }),
  );
  publishDataEvent({ type: "document.created", document: { ...created } });
  return created;
}

async function remoteList(filter: DocumentFilter, signal?: AbortSignal): Promise<DocumentRecord[]> {
  const query = new URLSearchParams({ document_type: DOCUMENT_TYPE });
  const search = filter.search?.trim();
  if (search) query.set("search", search);
  const answer = await apiFetch<unknown>(`${COLLECTION}?${query}`, { signal });
  return readDocumentListAnswer(answer)
    .map(fromServerDocument)
    .filter((record) => matchesSearch(record, search));
}

async function remoteGet(id: string, signal?: AbortSignal): Promise<DocumentRecord> {
  return fromServerDocument(await apiFetch<ServerDocument>(documentPath(id), { signal }));
}

async function remoteUpdate(id: string, patch: DocumentPatch): Promise<DocumentRecord> {
  // What the patch leaves out is taken from the server's record. When that
  // read fails the update fails too: a default written in its place would
  // wipe the body or the title on the server.
  const current = patch.title == null || patch.htmlContent == null ? await remoteGet(id) : null;
  const html = patch.htmlContent ?? current?.htmlContent ?? EMPTY_DOCUMENT_HTML;
  const body = toServerBody({
    htmlContent: html,
    textContent: patch.textContent ?? htmlToPlainText(html),
    title: patch.title ?? current?.title,
  });
  const saved = fromServerDocument(await apiFetch<ServerDocument>(documentPath(id), { method: "PUT", body }));
  publishDataEvent({ type: "document.updated", document: { ...saved } });
  return saved;
}

async function remoteDelete(id: string): Promise<void> {
  await apiFetch(documentPath(id), { method: "DELETE" });
  publishDataEvent({ type: "document.deleted", documentId: id });
}

// Writes of one document run one after another: a partial update reads the
// current record before it writes, and two such writes interleaved (the
// page's autosave and the auto-titler, say) would each put back what the
// other had just changed. A failed write does not hold up the next.
const documentWrites = new Map<string, Promise<unknown>>();

function oneWriteAtATime<T>(id: string, write: () => Promise<T>): Promise<T> {
  const previous = documentWrites.get(id) ?? Promise.resolve();
  const run = previous.then(write, write);
  const tail = run.catch(() => undefined);
  documentWrites.set(id, tail);
  void tail.then(() => {
    if (documentWrites.get(id) === tail) documentWrites.delete(id);
  });
  return run;
}

export const documentRepository: DocumentRepository = {
  async create(input) {
    if (localOnly()) return localRepository.create(input);
    try {
      return await orLocal(
        "collection",
        () => remoteCreate(input),
        () => localRepository.create(input),
      );
    } catch (error) {
      // Signed out while the request was on its way: the text goes where the
      // anonymous user will find it rather than being lost.
      const unreachable = isNetworkFailure(error) || (isApiError(error) && error.status >= 500);
      if (unreachable && !signedIn()) return localRepository.create(input);
      throw error;
    }
  },
  list(filter = {}, signal) {
    if (localOnly()) return localRepository.list(filter);
    return orLocal(
      "collection",
      () => remoteList(filter, signal),
      () => localRepository.list(filter),
    );
  },
  get(id, signal) {
    if (localOnly()) return localRepository.get(id);
    return remoteGet(id, signal);
  },
  update(id, patch) {
    return oneWriteAtATime(id, async () => {
      if (localOnly()) return localRepository.update(id, patch);
      const remote = () =>
        orLocal(
          "document",
          () => remoteUpdate(id, patch),
          () => localRepository.update(id, patch),
        );
      try {
        return await remote();
      } catch (error) {
        if (!isMissingDocument(error, "document")) throw error;
        // Not on the backend yet: the sign-in upload is on its way with the
        // local copy, which takes this text; or it has just put it there.
        if (await localDocumentStore.get(id)) return localRepository.update(id, patch);
        return remote();
      }
    });
  },
  delete(id) {
    return oneWriteAtATime(id, () => {
      if (localOnly()) return localRepository.delete(id);
      return orLocal(
        "document",
        () => remoteDelete(id),
        () => localRepository.delete(id),
      );
    });
  },
};

/**
 * Removes an uploaded document from the local store, unless the open page
 * saved a newer text into it meanwhile: that one is sent too, first. Stops
 * when the account leaves: the local copy then waits for its next sign-in.
 */
async function forgetUploaded(sent: DocumentRecord, accountLeft: () => boolean): Promise<void> {
  let version = sent.updatedAt;
  while (!(await localDocumentStore.deleteIfUnchanged(sent.id, version))) {
    const newer = await localDocumentStore.get(sent.id);
    if (!newer || accountLeft()) return;
    await apiFetch(documentPath(sent.id), { method: "PUT", body: toUploadBody(newer) });
    version = newer.updatedAt;
  }
}

/**
 * Uploads the local documents of the account that just signed in; each is
 * removed locally once on the backend. The upload belongs to that account:
 * it stops as soon as the account signs out or another signs in, and each
 * call goes out only under its sign-in.
 */
export async function pushLocalDocumentsToServer(): Promise<{ pushed: number; kept: number }> {
  const { authReady, isAuthenticated } = authStore.getState();
  if (!authReady || !isAuthenticated || endpointUnavailable) return { pushed: 0, kept: 0 };
  const generation = currentSessionGeneration();
  const accountLeft = () => !isCurrentSessionGeneration(generation);
  const records = await localDocumentStore.list();
  let pushed = 0;
  for (const record of records) {
    if (accountLeft()) break;
    const body = toUploadBody(record);
    let target: Target = "collection";
    try {
      try {
        await apiFetch(COLLECTION, { method: "POST", body });
      } catch (error) {
        if (!isApiError(error) || error.status !== 409 || accountLeft()) throw error;
        // The id exists already (an earlier upload that lost its answer): replace it.
        target = "document";
        await apiFetch(documentPath(record.id), { method: "PUT", body });
      }
      // Kept where it is when the account left: its next sign-in finds it on the backend (409) and replaces it.
      if (accountLeft()) break;
      await forgetUploaded(record, accountLeft);
      pushed += 1;
    } catch (error) {
      if (meansNoEndpoint(error, target)) {
        endpointUnavailable = true;
        break;
      }
      console.warn("[tolvek] envoi d’un document local KO, conservé sur cet appareil", error);
    }
  }
  return { pushed, kept: records.length - pushed };
}
