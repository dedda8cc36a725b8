// On a phone the home page is only the place a dictation starts from: once it
// ends with its record, the text is read and worked on in a document of its
// own, which takes the home page's place in the history.
import { useEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { dictationSessionStore, dictationStatusStore, type DictationStatus } from "@/features/dictation";
import { isDesktopApp, isMobileBrowser } from "@/shared/session";
import { createBlankDocument } from "./hooks";
import { documentsStore } from "./documents-store";

const HOME = "/";
const RUNNING: readonly DictationStatus[] = ["recording", "processing"];

const dictatedFromPhone = () => isMobileBrowser() || dictationSessionStore.getState().sourceDevice === "mobile";

export function useOpenDocumentAfterMobileDictation(): void {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const path = useRef(pathname);
  path.current = pathname;

  useEffect(() => {
    if (isDesktopApp()) return;
    let creating = false;
    let live = true;
    const unsubscribe = dictationStatusStore.subscribe((now, before) => {
      if (now.status !== "idle" || !RUNNING.includes(before.status)) return;
      if (creating || now.errorMessage || path.current !== HOME || !dictationSessionStore.getState().recordId) return;
      if (!dictatedFromPhone()) return;
      creating = true;
      createBlankDocument().then(
        (record) => {
          creating = false;
          documentsStore.getState().upsertDocument(record);
          // The user may have gone elsewhere meanwhile: the page they chose stays.
          if (live && path.current === HOME) navigate(`/documents/${encodeURIComponent(record.id)}`, { replace: true });
        },
        (error: unknown) => {
          creating = false;
          console.warn("[tolvek] document après la dictée KO", error);
        },
      );
    });
    return () => {
      live = false;
      unsubscribe();
    };
  }, [navigate]);
}
