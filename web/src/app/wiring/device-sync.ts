// The devices of one account kept in step: the data-events socket applied to
// the documents, the open document's activity rail and the occupancy slots,
// and the account's room with the presence of the other devices. Mounted once
// by the main layout.
import { useEffect } from "react";
import { dictationStatusStore, documentActivityStore, getLocalWorkstation, getRecordingOrchestrator } from "@/features/dictation";
import { documentsStore, readStoredDocument } from "@/features/documents";
import { VoiceRecognitionClient } from "@/features/recognition";
import {
  AccountRoom,
  dataEventsSocket,
  setDataEventPublisher,
  type DataEventHandlers,
  type RoomClient,
} from "@/features/remote";
import { occupancySlotForMode } from "@/shared/model";
import { authStore, getDeviceInstanceId, getDeviceKind, isDesktopApp } from "@/shared/session";
import { toast } from "@/shared/ui";

export const TAKEN_OVER_TOAST = { title: "Dictée reprise ailleurs", description: "La dictée a été reprise sur un autre poste." };

export function dataEventHandlers(): DataEventHandlers {
  return {
    upsertDocument: (value) => {
      const incoming = readStoredDocument(value);
      if (!incoming) return;
      const known = documentsStore.getState().documentById(incoming.id);
      // Versions are compared as text, as the backend writes them: an older
      // event (a late echo, a slow device) never replaces a newer copy here.
      if (known && incoming.updatedAt < known.updatedAt) return;
      documentsStore.getState().upsertDocument(incoming);
    },
    removeDocument: (id) => documentsStore.getState().removeDocument(id),
    upsertActivity: (entry, documentId) => {
      if (!documentId || documentId !== documentsStore.getState().openDocumentId) return;
      const rail = documentActivityStore.getState();
      const known = rail.activities.find((item) => item.id === entry.id);
      // The rail may know more than the event (the history record of a
      // session of this page) or be further on: what it knows is kept.
      if (known && known.status !== "live" && entry.status === "live") return;
      rail.addActivity(known ? { ...known, ...entry, ...(known.historyRecordId ? { historyRecordId: known.historyRecordId } : {}) } : { ...entry });
    },
    occupancyChanged: (_slot, occupant) => {
      if (!occupant || occupant.workstationId === getLocalWorkstation().id) return;
      const orchestrator = getRecordingOrchestrator();
      const live = occupancySlotForMode(occupant.mode) === "ambient" ? orchestrator.getLiveInAppAmbient() : orchestrator.getLiveInAppClassic();
      if (!live) return;
      void orchestrator.stop(live.id).catch(() => undefined);
      toast(TAKEN_OVER_TOAST);
    },
  };
}

/** Opens the data-events socket for the current access token and makes it the publisher. */
export function useDataEventsSocket(): void {
  const accessToken = authStore((state) => state.accessToken);
  useEffect(() => {
    dataEventsSocket.connect(dataEventHandlers());
    setDataEventPublisher((event) => dataEventsSocket.publish(event));
    return () => {
      setDataEventPublisher(null);
      dataEventsSocket.disconnect();
    };
  }, [accessToken]);
}

const professionalIdNow = () => {
  const { isAuthenticated, user } = authStore.getState();
  return isAuthenticated && user?.professionalId ? user.professionalId : null;
};

export const accountRoom = new AccountRoom({
  ownKind: getDeviceKind,
  professionalId: professionalIdNow,
  deviceInstanceId: getDeviceInstanceId,
  createClient: (): RoomClient => new VoiceRecognitionClient(),
  pageHidden: () => typeof document !== "undefined" && document.visibilityState === "hidden",
  localDictationBusy: () => {
    const status = dictationStatusStore.getState().status;
    return status === "recording" || status === "processing";
  },
  toast: (text) => toast(text),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
});

/**
 * Joins the account's room while signed in. Another account (or none) leaves
 * the room first, so nothing of the previous account's devices stays shown.
 * Outside the desktop the room follows the page's life: a hidden page leaves
 * it and takes it up again when shown.
 */
export function useAccountPresence(): void {
  const isAuthenticated = authStore((state) => state.isAuthenticated);
  const professionalId = authStore((state) => state.user?.professionalId ?? null);
  useEffect(() => {
    if (!isAuthenticated || !professionalId) {
      accountRoom.leave();
      return;
    }
    accountRoom.start();
    return () => accountRoom.leave();
  }, [isAuthenticated, professionalId]);

  useEffect(() => {
    if (isDesktopApp() || typeof document === "undefined") return;
    const hide = () => accountRoom.suspend();
    const show = () => accountRoom.resume();
    const visibility = () => (document.visibilityState === "hidden" ? hide() : show());
    document.addEventListener("visibilitychange", visibility);
    window.addEventListener("pagehide", hide);
    window.addEventListener("pageshow", show);
    document.addEventListener("freeze", hide);
    document.addEventListener("resume", show);
    return () => {
      document.removeEventListener("visibilitychange", visibility);
      window.removeEventListener("pagehide", hide);
      window.removeEventListener("pageshow", show);
      document.removeEventListener("freeze", hide);
      document.removeEventListener("resume", show);
    };
  }, []);
}
