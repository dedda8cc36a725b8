import { authStore, currentStorageScope, isApiError, type StorageScope } from "@/shared/session";
import { isRecordMode } from "./entry";
import { fetchDocumentRecordings, linkRecordToDocument } from "./history-api";
import {
  collapseSummary,
  isMigrated,
  markMigrated,
  readLinks,
  readPending,
  writeLinks,
  writePending,
  type HistoryDocumentLink,
} from "./link-storage";

// Pushing the links to the backend. A link is stored and queued at once, so
// that it survives a closed page or a backend away; the queue is flushed at
// every new link and after every change of account.

const signedIn = () => authStore.getState().isAuthenticated;
const flushes = new Map<StorageScope, Promise<void>>();

const PERMANENT_CODES: Record<number, string> = { 403: "FORBIDDEN", 404: "NOT_FOUND", 409: "CONFLICT" };

/** A refusal that a retry will not change: a bad request, or the backend naming why it refuses. */
function isPermanentRefusal(error: unknown): boolean {
  if (!isApiError(error)) return false;
  if (error.status === 400 || error.status === 422) return true;
  const expected = PERMANENT_CODES[error.status];
  if (!expected) return false;
  try {
    return (JSON.parse(error.message) as { code?: unknown })?.code === expected;
  } catch {
    return false;
  }
}

/** Once per scope: links stored before the queue existed are queued for upload. */
function migrate(scope: StorageScope): void {
  if (isMigrated(scope)) return;
  writePending(scope, [...readPending(scope), ...Object.keys(readLinks(scope))]);
  markMigrated(scope);
}

async function runFlush(scope: StorageScope): Promise<void> {
  for (const id of readPending(scope)) {
    const link = readLinks(scope)[id];
    if (!link) {
      writePending(
        scope,
        readPending(scope).filter((pending) => pending !== id),
      );
      continue;
    }
    try {
      await linkRecordToDocument(id, link.documentId, { onlyIfUnlinked: true });
      if (currentStorageScope() !== scope) return;
      writePending(
        scope,
        readPending(scope).filter((pending) => pending !== id),
      );
    } catch (error) {
      if (currentStorageScope() !== scope) return;
      if (!isPermanentRefusal(error)) continue;
      writePending(
        scope,
        readPending(scope).filter((pending) => pending !== id),
      );
      const links = readLinks(scope);
      if (links[id]?.documentId === link.documentId) {
        delete links[id];
        writeLinks(scope, links);
      }
    }
  }
}

export function flushPendingHistoryLinks(): Promise<void> {
  const scope = currentStorageScope();
  if (!scope) return Promise.resolve();
  const running = flushes.get(scope);
  if (running) return running;
  const flush = (async () => {
    migrate(scope);
    if (!signedIn() || readPending(scope).length === 0) return;
    await runFlush(scope);
  })().finally(() => flushes.delete(scope));
  flushes.set(scope, flush);
  return flush;
}

export function rememberHistoryLink(recordId: string, link: HistoryDocumentLink): Promise<void> {
  const scope = currentStorageScope();
  if (!recordId || !scope) return Promise.resolve();
  writeLinks(scope, { ...readLinks(scope), [recordId]: { ...link, summary: collapseSummary(link.summary ?? "") } });
  writePending(scope, [...readPending(scope), recordId]);
  return flushPendingHistoryLinks().catch((error: unknown) => console.warn("[tolvek] envoi des liens d’historique KO", error));
}

/** Takes the backend's recordings of a document as the truth for its links that are not waiting to be sent. */
export async function refreshDocumentHistoryLinks(documentId: string): Promise<boolean> {
  await flushPendingHistoryLinks().catch(() => undefined);
  const scope = currentStorageScope();
  if (!documentId || !scope || !signedIn()) return false;
  let recordings: Record<string, unknown>[];
  try {
    recordings = await fetchDocumentRecordings(documentId);
  } catch {
    return false;
  }
  if (currentStorageScope() !== scope) return false;
  const pending = new Set(readPending(scope));
  const links = readLinks(scope);
  const previous = { ...links };
  for (const [id, link] of Object.entries(links)) {
    if (link.documentId === documentId && !pending.has(id)) delete links[id];
  }
  for (const recording of recordings) {
    const id = typeof recording.id === "string" ? recording.id : "";
    if (!id) continue;
    const old = previous[id];
    const text = [recording.final_text, recording.raw_transcript].find((value) => typeof value === "string" && value.trim() !== "") as
      string | undefined;
    links[id] = {
      ...old,
      documentId,
      documentTitle: old?.documentTitle ?? "",
      kind: isRecordMode(recording.mode) ? recording.mode : old?.kind,
      summary: text ? collapseSummary(text) : (old?.summary ?? ""),
      createdAt: typeof recording.created_at === "string" ? recording.created_at : old?.createdAt,
    };
  }
  writeLinks(scope, links);
  return true;
}

export async function forgetDocumentHistoryLinks(documentId: string): Promise<void> {
  const scope = currentStorageScope();
  if (!scope || !documentId) return;
  const links = readLinks(scope);
  const pending = new Set(readPending(scope));
  const removed = Object.keys(links).filter((id) => links[id]!.documentId === documentId);
  if (removed.length === 0) return;
  for (const id of removed) delete links[id];
  writeLinks(scope, links);
  writePending(
    scope,
    [...pending].filter((id) => !removed.includes(id)),
  );
  if (!signedIn()) return;
  // The records stay in the history, no longer pointing at a deleted document.
  await Promise.all(removed.filter((id) => !pending.has(id)).map((id) => linkRecordToDocument(id, null).catch(() => undefined)));
}
