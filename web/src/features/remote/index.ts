// Keeping the devices of one account in step: data events, the account's
// room and the presence of its devices.
export { publishDataEvent, setDataEventPublisher } from "./data-events";
export { type DataEvent, type DataEventHandlers } from "./data-event";
export { dataEventsSocket } from "./data-events-socket";
export { devicePresenceStore, remoteCaretStore } from "./presence";
export { CaretRelay, CARET_REQUEST_MS } from "./caret-relay";
export { AccountRoom, type RoomClient } from "./account-room";
export { REMOTE_DRAIN_MS, createCommandChecker } from "./remote-command";
export {
  runRemoteActions,
  setRemoteAudioSource,
  isRemoteAudioFromPhone,
  PHONE_BADGE_TEXT,
  type RemoteActionDeps,
} from "./remote-actions";
export { RemoteConsumer } from "./remote-consumer";
export { verifySignature } from "./remote-keys";
export { pairingApi, type Machine } from "./pairing-api";
export { pairedPhonesStore, pinnedKeys, loadPairedPhonesOfCurrentAccount } from "./paired-phones";
export { DesktopPairing, PAIRING_SYNC_MS } from "./desktop-pairing";
export { DesktopPairingDialog, formatCountdown } from "./desktop-pairing-dialog";
export { PhonePairing, createRemoteSender, type PhonePairingSession } from "./phone-pairing";
export { scopedSessionStore, indexedDbKeyStore, lastSequence, rememberSequence } from "./phone-storage";
export { PairedPhonesList } from "./paired-phones-list";
