// Changes that every device of the account must see: documents, dictation
// activities and occupancy slots. A change is applied on this page at once;
// the publisher that also sends it to the backend registers itself when the
// data connection of the account is up.
import type { DataEvent } from "./data-event";

export type DataEventListener = (event: DataEvent) => void;

let publisher: DataEventListener | null = null;
const localListeners = new Set<DataEventListener>();

export function setDataEventPublisher(next: DataEventListener | null): void {
  publisher = next;
}

/** Listeners on this page that apply events as they happen (the activity rail, the documents list). */
export function subscribeDataEvents(listener: DataEventListener): () => void {
  localListeners.add(listener);
  return () => {
    localListeners.delete(listener);
  };
}

/** Applies the event here at once, then hands it to the publisher; neither may fail the caller. */
export function publishDataEvent(event: DataEvent): void {
  for (const listener of [...localListeners]) {
    try {
      listener(event);
    } catch (error) {
      console.warn("[tolvek] application locale d’un événement KO", error);
    }
  }
  try {
    publisher?.(event);
  } catch (error) {
    console.warn("[tolvek] publication d’un événement KO", error);
  }
}
