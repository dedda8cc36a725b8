// The open document's saves: its save queue fed by the page's state, what a
// failure means for the page, the copy kept on this computer until the
// newest text is saved, and the flush when the page goes.
import { useCallback, useEffect, useState } from "react";
import type { DocumentEditorHandle } from "@/features/editor";
import { currentStorageScope, isApiError, type StorageScope } from "@/shared/session";
import { toast } from "@/shared/ui";
import { documentRepository } from "../document-repository";
import { documentsStore } from "../documents-store";
import { DOCUMENT_NOT_FOUND } from "../local-document-store";
import type { DocumentRecord } from "../model";
import { EMPTY_DOCUMENT_HTML, htmlToPlainText, isDefaultTitle } from "../text";
import { forgetUnsentText, keepUnsentText } from "../unsent-texts";
import { holdSaveQueue } from "./open-saves";
import { isLaterVersion } from "./remote-versions";
import { createDocumentSaveQueue, type AutosaveChange, type SaveRescue } from "./save-queue";
import type { PendingProposals } from "./document-target";

export const SAVE_FAILED_TITLE = "Sauvegarde échouée";
export const DOCUMENT_GONE_TITLE = "Document introuvable";
export const DOCUMENT_GONE_TEXT = "Il a été supprimé ailleurs. Le texte reste affiché ici : copiez-le pour le garder.";

export interface Body {
  html: string;
  text: string;
}

/** What the page knows, read by the saves at the moment they need it. */
export interface SavedPageState {
  record: DocumentRecord | null;
  knownVersion: string | null;
  title: string;
  typing: unknown;
  editor: DocumentEditorHandle | null;
  /** The last body the editor reported, for a save made after the editor is gone. */
  lastBody: Body | null;
  proposals: PendingProposals | null;
  gone: boolean;
  saveFailureShown: boolean;
}

const LIVE_PARTIAL_SPAN = /<span\b[^>]*\bclass="live-partial"[^>]*>[^<]*<\/span>/g;

/** The body as it is saved: the partial transcript on screen is not part of the document yet. */
export function savedBody(editor: Pick<DocumentEditorHandle, "getHtml" | "getPlainText">): Body {
  const html = editor.getHtml();
  const withoutPartial = html.replace(LIVE_PARTIAL_SPAN, "");
  if (withoutPartial === html) return { html, text: editor.getPlainText() };
  return { html: withoutPartial, text: htmlToPlainText(withoutPartial) };
}

/** The backend's 404 for one document, or the local store's own word for it. */
const isMissingDocument = (error: unknown) =>
  (isApiError(error) && error.status === 404) || (error instanceof Error && error.message === DOCUMENT_NOT_FOUND);

export const laterOf = (known: string | null, version: string) => (isLaterVersion(version, known) ? version : known);

/** The copy of the newest text kept on this computer, in the scope it was written in. */
function pageRescue(documentId: string, page: SavedPageState): SaveRescue {
  let scope: StorageScope | null = null;
  return {
    keep(patch) {
      scope = currentStorageScope();
      keepUnsentText(scope, { documentId, patch, baseVersion: page.knownVersion });
    },
    forget: () => forgetUnsentText(scope, documentId),
  };
}

export function useDocumentSaves(documentId: string, page: SavedPageState, onRecord: (record: DocumentRecord) => void) {
  const [gone, setGone] = useState(false);
  const [unsaved, setUnsaved] = useState(false);

  const [queue] = useState(() =>
    createDocumentSaveQueue({
      documentId,
      source: {
        editorBody: () => {
          const editor = page.editor?.getEditor() ? page.editor : null;
          if (page.proposals) return page.lastBody;
          return editor ? savedBody(editor) : page.lastBody;
        },
        recordHtml: () => page.record?.htmlContent ?? EMPTY_DOCUMENT_HTML,
        // A title nobody chose is left as stored: the auto-titler may be naming the document right now.
        title: () => (page.typing || isDefaultTitle(page.title) ? undefined : page.title),
      },
      save: (id, patch) => documentRepository.update(id, patch),
      rescue: pageRescue(documentId, page),
      onSaved: (saved) => {
        page.saveFailureShown = false;
        const current = page.knownVersion === null || !isLaterVersion(page.knownVersion, saved.updatedAt);
        page.knownVersion = laterOf(page.knownVersion, saved.updatedAt);
        if (current) {
          page.record = saved;
          onRecord(saved);
        }
        documentsStore.getState().upsertDocument(saved);
      },
      onFailed: (error) => {
        if (isMissingDocument(error)) {
          // Deleted on another device: the text stays on screen to be copied, and nothing more is sent.
          if (!page.gone) toast({ title: DOCUMENT_GONE_TITLE, description: DOCUMENT_GONE_TEXT, variant: "destructive" });
          page.gone = true;
          setGone(true);
          return "stop";
        }
        if (!page.saveFailureShown) {
          page.saveFailureShown = true;
          toast({ title: SAVE_FAILED_TITLE, variant: "destructive" });
        }
        return "retry";
      },
    }),
  );

  useEffect(() => queue.subscribe((state) => setUnsaved(state.unsaved)), [queue]);

  // The last edit is never lost: what waits is saved when the page goes
  // (another route, another document) and when the web view hides the page;
  // a save that fails then is still tried again, and the application's end
  // waits for it.
  useEffect(() => {
    const release = holdSaveQueue(queue);
    const onPageHide = () => void queue.flush();
    window.addEventListener("pagehide", onPageHide);
    return () => {
      window.removeEventListener("pagehide", onPageHide);
      release();
    };
  }, [queue]);

  const saveBody = useCallback(
    (change: AutosaveChange) => {
      if (page.gone) return;
      queue.schedule(change);
    },
    [queue, page],
  );

  const saveEditorBody = useCallback(() => {
    const editor = page.editor?.getEditor() ? page.editor : null;
    if (!editor) return;
    const body = savedBody(editor);
    page.lastBody = body;
    saveBody({ htmlContent: body.html, textContent: body.text });
  }, [page, saveBody]);

  return { queue, gone, unsaved, saveBody, saveEditorBody };
}
