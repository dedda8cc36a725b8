// Text of an open document that was not saved yet, kept on this computer
// under the scope it was written in: the page writes it before each save and
// clears it once the newest text is saved. Whatever is still there at the
// next start (the application ended during a save, or the backend refused
// it) is sent then. A document changed elsewhere since keeps that version,
// and the text kept here becomes a copy beside it.
import { currentStorageScope, DOCUMENTS_UNSENT_KEY, getScopedItem, isApiError, setScopedItem, type StorageScope } from "@/shared/session";
import { documentRepository } from "./document-repository";
import type { DocumentPatch } from "./model";
import { isLaterVersion } from "./pages/remote-versions";
import { normalizeDocumentTitle } from "./text";

export const UNSENT_TEXTS_KEY = DOCUMENTS_UNSENT_KEY;

export interface UnsentText {
  documentId: string;
  patch: DocumentPatch;
  /** The document's version when the text was written, or null when unknown. */
  baseVersion: string | null;
}

export const unsentCopyTitle = (title: string) => `${normalizeDocumentTitle(title)} (texte non envoyé)`;

function readAll(scope: StorageScope): Record<string, UnsentText> {
  try {
    const parsed: unknown = JSON.parse(getScopedItem(UNSENT_TEXTS_KEY, scope) ?? "{}");
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, UnsentText>) : {};
  } catch {
    return {};
  }
}

function writeAll(scope: StorageScope, entries: Record<string, UnsentText>) {
  setScopedItem(UNSENT_TEXTS_KEY, scope, JSON.stringify(entries));
}

export function keepUnsentText(scope: StorageScope | null, entry: UnsentText): void {
  if (!scope) return;
  writeAll(scope, { ...readAll(scope), [entry.documentId]: entry });
}

export function forgetUnsentText(scope: StorageScope | null, documentId: string): void {
  if (!scope) return;
  const entries = readAll(scope);
  if (!(documentId in entries)) return;
  delete entries[documentId];
  writeAll(scope, entries);
}

export function unsentTexts(scope: StorageScope | null): UnsentText[] {
  return scope ? Object.values(readAll(scope)) : [];
}

let sending: Promise<{ sent: number; kept: number }> | null = null;

/** Sends the texts of the current scope left unsaved by an earlier run; those that fail stay for the next time. */
export function sendUnsentDocumentTexts(): Promise<{ sent: number; kept: number }> {
  sending ??= sendAll().finally(() => {
    sending = null;
  });
  return sending;
}

async function sendAll(): Promise<{ sent: number; kept: number }> {
  const scope = currentStorageScope();
  const entries = unsentTexts(scope);
  let sent = 0;
  for (const entry of entries) {
    if (currentStorageScope() !== scope) break;
    try {
      await sendOne(entry);
      forgetUnsentText(scope, entry.documentId);
      sent += 1;
    } catch (error) {
      console.warn("[tolvek] envoi d’un texte non enregistré KO, gardé pour le prochain démarrage", error);
    }
  }
  return { sent, kept: entries.length - sent };
}

async function sendOne({ documentId, patch, baseVersion }: UnsentText): Promise<void> {
  const current = await documentRepository.get(documentId).catch((error: unknown) => {
    if (isApiError(error) && error.status === 404) return null;
    throw error;
  });
  if (
    current &&
    current.htmlContent === patch.htmlContent &&
    (patch.title === undefined || current.title === normalizeDocumentTitle(patch.title))
  )
    return;
  if (current && (baseVersion === null || !isLaterVersion(current.updatedAt, baseVersion))) {
    await documentRepository.update(documentId, patch);
    return;
  }
  // Changed on another device, or deleted there: that choice stands, and this text is kept beside it.
  await documentRepository.create({
    title: unsentCopyTitle(patch.title ?? current?.title ?? ""),
    htmlContent: patch.htmlContent,
    textContent: patch.textContent,
  });
}
