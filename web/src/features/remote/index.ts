// Keeping the devices of one account in step: data events, the account's
// room and the presence of its devices.
export { publishDataEvent, setDataEventPublisher, subscribeDataEvents, type DataEventListener } from "./data-events";
export {
  DATA_EVENT_TYPES,
  PEER_FRAME_TYPES,
  parseDataEvent,
  applyDataEvent,
  activitySummaryOf,
  type DataEvent,
  type DataEventDocument,
  type DataEventHandlers,
  type ActivitySummary,
} from "./data-event";
export {
  DataEventsSocket,
  dataEventsSocket,
  DATA_EVENTS_PATH,
  DATA_SOCKET_RETRY_MIN_MS,
  DATA_SOCKET_RETRY_MAX_MS,
  type DataEventsSocketDeps,
  type DataSocket,
} from "./data-events-socket";
export {
  EMPTY_DEVICE_PRESENCE,
  makeDevicePresence,
  withOwnDevice,
  devicePresenceStore,
  remoteCaretStore,
  isCaretHost,
  encodeRelayMessage,
  parseRelayMessage,
  type DevicePresence,
  type DevicePresenceState,
  type RelayMessage,
  type CaretChannelMessage,
} from "./presence";
export {
  CaretRelay,
  CARET_POLL_MS,
  CARET_REQUEST_MS,
  CARET_PREVIEW_MAX,
  appNameOfTarget,
  type CaretWindow,
  type CaretRelayDeps,
  type CaretPollResult,
} from "./caret-relay";
export { AccountRoom, ROOM_RECONNECT_MS, type AccountRoomDeps, type RoomClient, type RoomConnectOptions } from "./account-room";
export {
  REMOTE_DRAIN_MS,
  REMOTE_COMMAND_MAX_AGE_MS,
  REMOTE_CLOCK_SKEW_MS,
  REMOTE_SESSION_IDLE_MS,
  parseRemoteCommand,
  planRemoteCommand,
  signedText,
  createCommandChecker,
  type RemoteCommand,
  type RemoteCommandKind,
  type RemoteAction,
  type RemoteSession,
  type CommandRefusal,
} from "./remote-command";
export {
  runRemoteActions,
  setRemoteAudioSource,
  isRemoteAudioFromPhone,
  REMOTE_AUDIO_SOURCE_KEY,
  PHONE_BADGE_TEXT,
  type RemoteActionDeps,
} from "./remote-actions";
export { RemoteConsumer, type RemoteRefusal } from "./remote-consumer";
export { generatePhoneKey, importPinnedKey, signText, verifySignature } from "./remote-keys";
export { pairingApi, parseMachines, parseChallenge, type Machine, type PairingChallenge } from "./pairing-api";
export { pairedPhonesStore, pinnedKeys, loadPairedPhonesOfCurrentAccount, type PairedPhone } from "./paired-phones";
export {
  DesktopPairing,
  PAIRING_SYNC_MS,
  PAIRING_KEY_CHANGED_NOTICE,
  PAIRING_OPTIONS_CHANGED_NOTICE,
  PAIRING_REPLACED_NOTICE,
  type DesktopPairingView,
} from "./desktop-pairing";
export { DesktopPairingDialog, formatCountdown } from "./desktop-pairing-dialog";
export { createPhoneLevelReporter } from "./phone-level";
export { PhonePairing, createRemoteSender, parsePairingSession, REMOTE_PAIRING_KEY, type PhonePairingSession } from "./phone-pairing";
export { drawPairingNumbers, PAIRING_CHALLENGE_TTL_MS } from "./pairing-numbers";
export { scopedSessionStore, indexedDbKeyStore, lastSequence, rememberSequence } from "./phone-storage";
export { PairedPhonesList } from "./paired-phones-list";
export { HostCaretChannel, PhoneCaretChannel, proofText, type CaretPayload } from "./caret-channel";
export { REFUSAL_TEXTS, isRemoteRefusal, phoneRefusalStore, type PhoneRefusal } from "./remote-refusals";
