// What the open document page knows, in one mutable object: the callbacks of
// the editor, the stores and the orchestrator read it when they run, so that
// none of them acts on a stale copy. Each of the page's hooks reads and
// writes its own fields here.
import type { Typewriter } from "./typewriter";
import type { SavedPageState } from "./use-document-saves";

export interface DocumentPageState extends SavedPageState {
  loaded: boolean;
  typing: { text: string; run: Typewriter } | null;
  /** A version from elsewhere is being put into the editor: not an edit to save. */
  applyingRemote: boolean;
  followedId: string | null;
}

export function createDocumentPageState(followedId: string | null): DocumentPageState {
  return {
    record: null,
    loaded: false,
    knownVersion: null,
    title: "",
    typing: null,
    editor: null,
    lastBody: null,
    proposals: null,
    applyingRemote: false,
    gone: false,
    saveFailureShown: false,
    followedId,
  };
}

export const blank = (text: string) => text.replace(/\u00a0/g, " ").trim() === "";
