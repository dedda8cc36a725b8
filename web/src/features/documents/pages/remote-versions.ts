// Versions of the open document that arrive from elsewhere (another device,
// the auto-titler, a delivery) through the shared list. Versions are compared
// as text, as the backend writes them.
import type { DocumentRecord } from "../model";

export const isLaterVersion = (incoming: string, known: string | null) => known === null || incoming > known;

export type RemoteVersionStep =
  /** Not newer than what the page has, or the page cannot take it now. */
  | { take: false }
  /** Newer: it becomes the page's record; the body is the echo of a save of ours, already shown, or new. */
  | { take: true; body: "echo" | "same" | "load" };

export interface RemoteVersionInput {
  incoming: DocumentRecord;
  loaded: boolean;
  knownVersion: string | null;
  proposalsPending: boolean;
  /** Edits typed here and not yet saved: a version from elsewhere must not wipe them. */
  pendingEdits?: boolean;
  inFlightHtml: string[];
  /** The editor's HTML, or null before the editor exists. */
  editorHtml: string | null;
}

export function remoteVersionStep({ incoming, loaded, knownVersion, proposalsPending, pendingEdits = false, inFlightHtml, editorHtml }: RemoteVersionInput): RemoteVersionStep {
  if (!loaded || proposalsPending || pendingEdits || !isLaterVersion(incoming.updatedAt, knownVersion)) return { take: false };
  if (inFlightHtml.includes(incoming.htmlContent)) return { take: true, body: "echo" };
  if (editorHtml === null || editorHtml === incoming.htmlContent) return { take: true, body: "same" };
  return { take: true, body: "load" };
}
