// The devices of one account kept in step: the data-events socket applied to
// the documents, the open document's activity rail and the occupancy slots,
// the account's room with the presence of the other devices, and the caret
// relay between the computer and a paired phone. Mounted once by the main
// layout.
import { useEffect } from "react";
import {
  dictationStatusStore,
  documentActivityStore,
  getLocalWorkstation,
  getRecordingOrchestrator,
  isAppFocused,
} from "@/features/dictation";
import { readCaretWindow } from "@/features/deep-text";
import { documentsStore, readStoredDocument } from "@/features/documents";
import { VoiceRecognitionClient } from "@/features/recognition";
import {
  AccountRoom,
  CARET_REQUEST_MS,
  CaretRelay,
  HostCaretChannel,
  PhoneCaretChannel,
  indexedDbKeyStore,
  isRemoteRefusal,
  phoneRefusalStore,
  pinnedKeys,
  scopedSessionStore,
  signText,
  dataEventsSocket,
  devicePresenceStore,
  pairedPhonesStore,
  remoteCaretStore,
  setDataEventPublisher,
  type DataEventHandlers,
  type RelayMessage,
  type RoomClient,
} from "@/features/remote";
import { occupancySlotForMode } from "@/shared/model";
import { authStore, getDeviceInstanceId, getDeviceKind, isDesktopApp, platformCapabilities } from "@/shared/session";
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
      rail.addActivity(
        known ? { ...known, ...entry, ...(known.historyRecordId ? { historyRecordId: known.historyRecordId } : {}) } : { ...entry },
      );
    },
    occupancyChanged: (_slot, occupant) => {
      if (!occupant || occupant.workstationId === getLocalWorkstation().id) return;
      const orchestrator = getRecordingOrchestrator();
      const live =
        occupancySlotForMode(occupant.mode) === "ambient" ? orchestrator.getLiveInAppAmbient() : orchestrator.getLiveInAppClassic();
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
  caretRequested: () => {
    // A phone that has not proved itself in this room session is asked to first.
    if (hostCaretChannel.provenPairing() !== null) caretRelay.answerRequest();
    else if (caretReadable()) void hostCaretChannel.challengePhone();
  },
  relayReceived: (message) => void onChannelMessage(message),
});

const caretReadable = () => isDesktopApp() && platformCapabilities.caretInjection;

/** The computer's side of the caret's channel: what it reads goes only to the phone that proved itself. */
export const hostCaretChannel = new HostCaretChannel({
  machineId: getDeviceInstanceId,
  keyOf: (pairingId) => pinnedKeys.keyOf(pairingId),
  send: (message) => accountRoom.sendRelay(message),
  changed: () => caretRelay.update(devicePresenceStore.getState().connected),
});

/** The phone's side: proves its pinned key to the computer it paired with, opens what that one seals. */
export const phoneCaretChannel = new PhoneCaretChannel({
  session: () => scopedSessionStore.read(),
  signingKey: (pairingId) => indexedDbKeyStore.load(pairingId).catch(() => null),
  sign: signText,
  send: (message) => accountRoom.sendRelay(message),
});

// What a phone proved lasts for one room session, with that phone in it; a
// phone's proof, for one room session with that computer in it.
devicePresenceStore.subscribe((state, previous) => {
  const roomDropped = previous.connected && !state.connected;
  if (roomDropped || (previous.mobilePresent && !state.mobilePresent)) hostCaretChannel.forget();
  if (roomDropped || (previous.hostPresent && !state.hostPresent)) phoneCaretChannel.forget();
});

async function onChannelMessage(message: Exclude<RelayMessage, { kind: "caret_context" | "caret_request" | "host_hello" }>): Promise<void> {
  const phone = getDeviceKind() === "mobile";
  switch (message.kind) {
    case "caret_proof":
      if (caretReadable()) await hostCaretChannel.acceptProof(message);
      return;
    case "caret_challenge":
      if (phone) await phoneCaretChannel.answer(message);
      return;
    case "caret_sealed": {
      const context = phone ? await phoneCaretChannel.open(message) : null;
      if (context) remoteCaretStore.getState().setContext(context);
      return;
    }
    case "remote_refused":
      if (phone && isRemoteRefusal(message.reason) && scopedSessionStore.read()?.pairingId === message.pairingId) {
        phoneRefusalStore.setState({ last: { commandId: message.commandId, reason: message.reason } });
      }
  }
}

export const caretRelay = new CaretRelay({
  canRead: caretReadable,
  // The room names the kinds of device only, and anyone with the account's
  // token can join it as a phone: a phone counts once it proved it holds a
  // key this computer pinned.
  provenPhonePresent: () => devicePresenceStore.getState().mobilePresent && hostCaretChannel.provenPairing() !== null,
  readCaretWindow: () => readCaretWindow(),
  isAppFocused,
  publish: (context) => {
    remoteCaretStore.getState().setContext(context);
    void hostCaretChannel.seal(context);
  },
  now: () => Date.now(),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
  setRepeat: (run, ms) => setInterval(run, ms),
  clearRepeat: (timer) => clearInterval(timer as ReturnType<typeof setInterval>),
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
    const forgetChannels = () => {
      hostCaretChannel.forget();
      phoneCaretChannel.forget();
    };
    if (!isAuthenticated || !professionalId) {
      forgetChannels();
      caretRelay.reset();
      accountRoom.leave();
      return;
    }
    accountRoom.start();
    return () => {
      forgetChannels();
      caretRelay.reset();
      accountRoom.leave();
    };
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

/**
 * On the desktop, reads the caret for the phone while the room is up and a
 * paired phone is in it (see `CaretRelay.update`).
 */
export function useCaretPresence(): void {
  useEffect(() => {
    if (!isDesktopApp()) return;
    const follow = () => caretRelay.update(devicePresenceStore.getState().connected);
    follow();
    const unsubscribePresence = devicePresenceStore.subscribe((state, previous) => {
      if (state.connected !== previous.connected || state.mobilePresent !== previous.mobilePresent) follow();
    });
    // A revoked phone's proof ends with its pairing.
    const unsubscribePhones = pairedPhonesStore.subscribe((state, previous) => {
      if (state.keys !== previous.keys) hostCaretChannel.recheck();
    });
    return () => {
      unsubscribePresence();
      unsubscribePhones();
      caretRelay.reset();
    };
  }, []);
}

/** On a phone, asks the computer for its caret at once and every 2 s while one is present. */
export function usePhoneCaretRequests(): void {
  const connected = devicePresenceStore((state) => state.connected);
  const hostPresent = devicePresenceStore((state) => state.hostPresent);
  const hostKind = devicePresenceStore((state) => state.hostKind);
  useEffect(() => {
    if (getDeviceKind() !== "mobile" || !connected || !hostPresent) return;
    const ask = () => accountRoom.sendRelay({ kind: "caret_request" });
    ask();
    const timer = setInterval(ask, CARET_REQUEST_MS);
    return () => clearInterval(timer);
  }, [connected, hostPresent, hostKind]);
}
