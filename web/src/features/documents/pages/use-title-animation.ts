// The document's title: what the physician types into the field, and a
// generated title typed in letter by letter unless the physician named the
// document meanwhile. The title is saved through the page's save queue.
import { useCallback, useEffect, useState } from "react";
import { getAutoTitler } from "@/features/dictation";
import { documentsStore } from "../documents-store";
import type { DocumentRecord } from "../model";
import { isDefaultTitle } from "../text";
import type { DocumentPageState } from "./page-state";
import { typewriter } from "./typewriter";
import { laterOf, type useDocumentSaves } from "./use-document-saves";

type SaveBody = ReturnType<typeof useDocumentSaves>["saveBody"];

export function useTitleAnimation(documentId: string, page: DocumentPageState, saveBody: SaveBody) {
  const [title, setTitle] = useState("");

  const setPageTitle = useCallback(
    (value: string) => {
      page.title = value;
      setTitle(value);
    },
    [page],
  );
  const stopTyping = useCallback(() => {
    page.typing?.run.stop();
    page.typing = null;
  }, [page]);
  useEffect(() => stopTyping, [stopTyping]);

  const onTitleInput = useCallback(
    (value: string) => {
      stopTyping();
      setPageTitle(value);
      saveBody({ title: value });
    },
    [saveBody, setPageTitle, stopTyping],
  );

  // A generated title is typed into the field, unless the physician named the document meanwhile.
  useEffect(
    () =>
      getAutoTitler().subscribe((notice) => {
        if (notice.documentId !== documentId) return;
        const named = notice.document as Partial<DocumentRecord>;
        if (typeof named.updatedAt === "string" && typeof named.htmlContent === "string") {
          page.knownVersion = laterOf(page.knownVersion, named.updatedAt);
          documentsStore.getState().upsertDocument(named as DocumentRecord);
        }
        if (!page.typing && !isDefaultTitle(page.title)) return;
        stopTyping();
        page.title = notice.title;
        const run = typewriter(notice.title, setTitle);
        page.typing = { text: notice.title, run };
        void run.finished.then(() => {
          if (page.typing?.run === run) page.typing = null;
        });
      }),
    [documentId, page, stopTyping],
  );

  return { title, setPageTitle, stopTyping, onTitleInput };
}
