// A paired phone as this computer's microphone: the machine announced to the
// account with a heartbeat, the pairing dialog, the pinned phones of the
// account and the mailbox drained every 300 ms. The machine id is this
// installation's own, so a phone's text lands only on the computer it paired
// with.
import { useEffect, useSyncExternalStore } from "react";
import {
  dictationStatusStore,
  type DictationStatus,
  getRecordingOrchestrator,
  isAppFocused,
  navigateToInAppStart,
  pasteAndTell,
  textInjector,
} from "@/features/dictation";
import { flashOverlayError, pushOverlayLevel, pushOverlayState } from "@/features/overlay";
import {
  DesktopPairing,
  DesktopPairingDialog,
  PAIRING_SYNC_MS,
  REMOTE_DRAIN_MS,
  RemoteConsumer,
  createCommandChecker,
  loadPairedPhonesOfCurrentAccount,
  pairedPhonesStore,
  pairingApi,
  pinnedKeys,
  runRemoteActions,
  verifySignature,
  type Machine,
  type RemoteActionDeps,
} from "@/features/remote";
import { settingsStore } from "@/features/settings";
import { hideAmbientWidgetForPhone, showAmbientWidgetForPhone } from "@/features/widget";
import type { DictationMode } from "@/shared/model";
import { authStore, getDeviceInstanceId, isMobileBrowser, onStorageScopeChange } from "@/shared/session";
import { toast } from "@/shared/ui";
import { accountRoom } from "./device-sync";
import { pageDelivery } from "./page-controller";

export const MACHINE_HEARTBEAT_MS = 15_000;

export function detectOs(userAgent: string): string {
  if (/mac os x|macintosh/i.test(userAgent)) return "macOS";
  if (/windows/i.test(userAgent)) return "Windows";
  if (/linux/i.test(userAgent)) return "Linux";
  return "Ordinateur";
}

export function machineDisplayName(firstName: string | null | undefined, userAgent: string): string {
  const os = detectOs(userAgent);
  const base = os === "macOS" ? "MacBook" : os === "Windows" ? "PC Windows" : "Ordinateur";
  const name = firstName?.trim();
  return name ? `${base} de ${name}` : base;
}

const remoteMachineId = () => getDeviceInstanceId();

function ownMachine(): Machine {
  const userAgent = globalThis.navigator?.userAgent ?? "";
  const firstName = authStore.getState().user?.firstName ?? null;
  return {
    id: remoteMachineId(),
    name: machineDisplayName(firstName, userAgent),
    os: detectOs(userAgent),
    version: "Tolvek",
    online: true,
  };
}

/** Announces this computer to the account at once and every 15 s; withdraws it at tear-down. */
export function useMachineRegistration(): void {
  const accessToken = authStore((state) => state.accessToken);
  const firstName = authStore((state) => state.user?.firstName ?? null);
  useEffect(() => {
    if (isMobileBrowser() || !accessToken) return;
    const announce = () => {
      if (authStore.getState().accessToken) void pairingApi.putMachine(ownMachine()).catch(() => undefined);
    };
    announce();
    const timer = setInterval(announce, MACHINE_HEARTBEAT_MS);
    return () => {
      clearInterval(timer);
      if (authStore.getState().accessToken) void pairingApi.deleteMachine(remoteMachineId()).catch(() => undefined);
    };
  }, [accessToken, firstName]);
}

export const desktopPairing = new DesktopPairing({
  api: pairingApi,
  machineId: remoteMachineId,
  pin: (phone) => pairedPhonesStore.getState().pin(phone),
});

function overlayState(status: DictationStatus, mode: DictationMode) {
  const settings = settingsStore.getState();
  return {
    status,
    mode: mode === "assistant" ? ("assistant" as const) : ("dictation" as const),
    position: settings.overlayPosition,
    alwaysVisible: settings.overlayAlwaysVisible,
    adaptToDock: settings.overlayAdaptToDock,
  };
}

type PhoneSessionDelivery = Pick<
  typeof pageDelivery,
  "commitLiveDictation" | "deliverToLiveRewrite" | "deliverOrStashObservation" | "openDocumentForPendingObservation"
>;

/**
 * The phone's final text into this window. A consultation the phone started
 * while the window had no focus has no document of its own: its observation
 * is then handed over as the widget's are, into the open document or a new one.
 */
export async function finishPhoneSessionInApp(
  delivery: PhoneSessionDelivery,
  text: string,
  mode: DictationMode,
  recordId: string | null,
): Promise<void> {
  if (mode === "dictation") {
    await delivery.commitLiveDictation(text, recordId);
    return;
  }
  const delivered = await delivery.deliverToLiveRewrite(
    text,
    recordId,
    mode === "assistant" ? { instruction: text } : { consultation: true },
  );
  if (delivered || mode !== "consultation" || text.trim() === "") return;
  if (!delivery.deliverOrStashObservation(text, recordId)) delivery.openDocumentForPendingObservation();
}

const localOverlayMode = (): DictationMode => (settingsStore.getState().mode === "assistant" ? "assistant" : "dictation");
// A flash about the phone's paste shows until its time is up, then hands the
// overlay back itself: the session's end must not cut it short.
let pasteFlashShown = false;

const remoteActionDeps: RemoteActionDeps = {
  startInApp: (mode) => getRecordingOrchestrator().startInApp(mode),
  startOutOfApp: (mode) => getRecordingOrchestrator().startOutOfApp(mode),
  stop: (activityId) => getRecordingOrchestrator().stop(activityId),
  openDocument: (documentId, activityId, mode) => navigateToInAppStart(documentId, activityId, mode),
  // A phone's session shows on the overlay only: the local dictation's status
  // is not its to set, or a local stop would finish a recording it never made.
  showOverlay: (mode) => {
    void pushOverlayState(overlayState("recording", mode));
  },
  hideOverlay: () => {
    if (pasteFlashShown) {
      pasteFlashShown = false;
      return;
    }
    void pushOverlayState(overlayState(dictationStatusStore.getState().status, localOverlayMode()));
  },
  applyPartial: (text, level) => {
    if (text !== "") {
      pageDelivery.applyLivePartial(text);
      dictationStatusStore.setState({ partialTranscript: text });
    }
    if (typeof level === "number") {
      dictationStatusStore.setState({ audioLevel: level });
      pushOverlayLevel(level);
    }
  },
  paste: async (text) => {
    await pasteAndTell(textInjector, text, {
      toast,
      flash: (message) => {
        pasteFlashShown = true;
        void flashOverlayError(overlayState(dictationStatusStore.getState().status, localOverlayMode()), message);
      },
    });
  },
  finishInApp: (text, mode, recordId) => finishPhoneSessionInApp(pageDelivery, text, mode, recordId),
  showAmbientWidget: showAmbientWidgetForPhone,
  hideAmbientWidget: hideAmbientWidgetForPhone,
};

const localDictationBusy = () => {
  const status = dictationStatusStore.getState().status;
  return status === "recording" || status === "processing";
};

/** Drains this computer's mailbox every 300 ms while signed in (never on a phone). */
export function useRemoteControlConsumer(): void {
  const accessToken = authStore((state) => state.accessToken);
  const signedIn = accessToken !== null && accessToken !== "";
  useEffect(() => {
    if (isMobileBrowser() || !signedIn) return;
    void loadPairedPhonesOfCurrentAccount();
    const stopFollowing = onStorageScopeChange(() => void loadPairedPhonesOfCurrentAccount());
    const consumer: RemoteConsumer = new RemoteConsumer({
      // Commands wait in the mailbox until this account's pinned keys are read.
      ready: () => pairedPhonesStore.getState().loaded,
      drain: () => pairingApi.drainMailbox(remoteMachineId()),
      check: createCommandChecker({ machineId: remoteMachineId(), pairings: pinnedKeys, verify: verifySignature, now: () => Date.now() }),
      focused: isAppFocused,
      localDictationBusy,
      run: (actions, state) => runRemoteActions(actions, remoteActionDeps, state),
      setTimer: (run, ms) => setTimeout(run, ms),
      clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
      onRefused: (command, refusal) => {
        console.warn(`[tolvek] commande du téléphone refusée (${refusal})`, command.kind);
        accountRoom.sendRelay({ kind: "remote_refused", pairingId: command.pairingId, commandId: command.id, reason: refusal });
      },
    });
    const timer = setInterval(() => void consumer.drain(), REMOTE_DRAIN_MS);
    void consumer.drain();
    return () => {
      clearInterval(timer);
      stopFollowing();
      void consumer.dispose();
      pairedPhonesStore.setState({ scope: null, phones: [], keys: new Map(), loaded: false });
    };
  }, [signedIn]);
}

function useDesktopPairingView() {
  const accessToken = authStore((state) => state.accessToken);
  useEffect(() => {
    if (isMobileBrowser() || !accessToken) return;
    void desktopPairing.sync();
    const timer = setInterval(() => void desktopPairing.sync(), PAIRING_SYNC_MS);
    return () => clearInterval(timer);
  }, [accessToken]);
  return useSyncExternalStore(
    (listener) => desktopPairing.subscribe(listener),
    () => desktopPairing.current(),
  );
}

/** Everything a computer needs to serve a paired phone; mounted once by the main layout. */
export function DesktopRemoteHost() {
  useMachineRegistration();
  useRemoteControlConsumer();
  const pairing = useDesktopPairingView();
  if (isMobileBrowser()) return null;
  return (
    <DesktopPairingDialog pairing={pairing} onConfirm={() => void desktopPairing.confirm()} onRefuse={() => void desktopPairing.refuse()} />
  );
}
