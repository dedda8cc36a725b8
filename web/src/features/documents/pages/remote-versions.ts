// Versions of the open document that arrive from elsewhere (another device,
// the auto-titler, a delivery) through the shared list. Versions are compared
// as text, as the backend writes them.
import type { DocumentRecord } from "../model";

export const isLaterVersion = (incoming: string, known: string | null) => known === null || incoming > known;

export type RemoteVersionStep =
  /** Not newer than what the page has, or the page cannot take it now. */
  | { take: false }
  /**
   * Newer: it becomes the page's record; the body is the echo of a save of
   * ours, already shown, or new. "conflict": its body changed elsewhere while
   * edits of this page wait or are on their way; the next save would
   * overwrite it unseen, so it is kept aside instead of being taken.
   */
  | { take: true; body: "echo" | "same" | "load" | "conflict" };

export interface RemoteVersionInput {
  incoming: DocumentRecord;
  loaded: boolean;
  knownVersion: string | null;
  /** The body of the version the page has. */
  knownHtml: string | null;
  proposalsPending: boolean;
  /** Edits typed here and not yet saved. */
  pendingEdits?: boolean;
  inFlightHtml: string[];
  /** The editor's HTML, or null before the editor exists. */
  editorHtml: string | null;
}

export function remoteVersionStep({
  incoming,
  loaded,
  knownVersion,
  knownHtml,
  proposalsPending,
  pendingEdits = false,
  inFlightHtml,
  editorHtml,
}: RemoteVersionInput): RemoteVersionStep {
  if (!loaded || !isLaterVersion(incoming.updatedAt, knownVersion)) return { take: false };
  if (inFlightHtml.includes(incoming.htmlContent)) return { take: true, body: "echo" };
  if (editorHtml === null || editorHtml === incoming.htmlContent) return { take: true, body: "same" };
  const localEdits = pendingEdits || proposalsPending || inFlightHtml.length > 0;
  if (!localEdits) return { take: true, body: "load" };
  // Only the title or the version changed elsewhere (the auto-titler): the body on screen stays.
  if (incoming.htmlContent === knownHtml) return { take: true, body: "same" };
  return { take: true, body: "conflict" };
}
