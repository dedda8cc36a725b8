// The documents that dictation reads and writes. The documents feature owns
// the repository; the page's wiring registers it here, so that dictation does
// not import the feature that itself starts dictations.

export interface SessionDocument {
  id: string;
  title: string;
  textContent: string;
}

export interface SessionDocumentPatch {
  title?: string;
  textContent?: string;
  htmlContent?: string;
}

export interface SessionDocumentAccess {
  get(id: string): Promise<SessionDocument>;
  create(input: { title: string; htmlContent: string; textContent: string }): Promise<SessionDocument>;
  update(id: string, patch: SessionDocumentPatch): Promise<SessionDocument>;
}

export const DOCUMENTS_NOT_REGISTERED = "Accès aux documents indisponible.";

let registered: SessionDocumentAccess | null = null;

const unavailable = async (): Promise<never> => {
  throw new Error(DOCUMENTS_NOT_REGISTERED);
};

const fallback: SessionDocumentAccess = { get: unavailable, create: unavailable, update: unavailable };

/** The page registers the documents repository once; tests register a fake. */
export function registerSessionDocuments(access: SessionDocumentAccess | null): void {
  registered = access;
}

/** Read at each call, so that a registration made after a module captured it still counts. */
export const sessionDocuments: SessionDocumentAccess = {
  get: (id) => (registered ?? fallback).get(id),
  create: (input) => (registered ?? fallback).create(input),
  update: (id, patch) => (registered ?? fallback).update(id, patch),
};

type DocumentErrorMessage = (error: unknown) => string;

const ownMessage: DocumentErrorMessage = (error) =>
  error instanceof Error && error.message.trim() !== "" ? error.message : DOCUMENTS_NOT_REGISTERED;
let registeredErrorMessage: DocumentErrorMessage | null = null;

/** The documents feature's wording of a failed creation or load, registered with its repository. */
export function registerDocumentErrorMessage(describe: DocumentErrorMessage | null): void {
  registeredErrorMessage = describe;
}

export function documentFailureMessage(error: unknown): string {
  return (registeredErrorMessage ?? ownMessage)(error);
}

export const DEFAULT_DOCUMENT_TITLE = "Sans titre";

export function isDefaultTitle(title: string | null | undefined): boolean {
  const normalized = (title ?? "").trim();
  return normalized === "" || normalized === DEFAULT_DOCUMENT_TITLE;
}
