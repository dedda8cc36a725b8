// Keeping the devices of one account in step.
export {
  publishDataEvent,
  setDataEventPublisher,
  subscribeDataEvents,
  type DataEvent,
  type DataEventDocument,
  type DataEventListener,
} from "./data-events";
