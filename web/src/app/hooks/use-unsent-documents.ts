import { useEffect } from "react";
import { useStore } from "zustand";
import { sendUnsentDocumentTexts } from "@/features/documents";
import { authStore, storageScopeOf } from "@/shared/session";

/** Texts an earlier run could not save are sent once the account they belong to is there. */
export function useSendUnsentDocumentTexts(): void {
  const scope = useStore(authStore, storageScopeOf);
  useEffect(() => {
    if (scope) void sendUnsentDocumentTexts();
  }, [scope]);
}
