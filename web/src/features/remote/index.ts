// Keeping the devices of one account in step: data events, the account's
// room and the presence of its devices.
export {
  publishDataEvent,
  setDataEventPublisher,
  subscribeDataEvents,
  type DataEventListener,
} from "./data-events";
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
} from "./presence";
export { AccountRoom, ROOM_RECONNECT_MS, type AccountRoomDeps, type RoomClient } from "./account-room";
