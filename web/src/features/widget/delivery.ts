// The observation the widget hands to the main window. It travels twice: as
// a window event (sent again once) and as a copy in web storage under the
// account's storage scope, for a main window that was not listening. Each
// hand-off carries an id, so the main window takes it once however many
// copies reach it, and the scope of the account that recorded it, so it
// lands only in that account.
import { emit } from "@/shared/shell";
import {
  AMBIENT_WIDGET_DELIVER_PENDING_KEY,
  currentStorageScope,
  isDesktopApp,
  getScopedItem,
  removeScopedItem,
  setScopedItem,
  type StorageScope,
} from "@/shared/session";

export const AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT = "ambient-widget-deliver-document";
export const DELIVERY_RESEND_MS = 150;
/** Session storage of the main window: the hand-offs it already took. */
export const HANDLED_DELIVERIES_KEY = "tolvek:ambient-widget-delivered";
const HANDLED_KEPT = 50;

export interface AmbientDelivery {
  observationText: string;
  recordId: string | null;
  /** Null only for a hand-off written by a version without ids. */
  id?: string | null;
  /** The storage scope of the account that recorded it; null when it was not known yet. */
  scope?: StorageScope | null;
}

const textOrNull = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);

/** Reads a delivery from a stored text or an event payload; null for anything without an observation. */
export function deliveryFrom(value: unknown): AmbientDelivery | null {
  if (typeof value !== "object" || value === null) return null;
  const fields = value as Record<string, unknown>;
  if (typeof fields.observationText !== "string" || fields.observationText.trim() === "") return null;
  return {
    observationText: fields.observationText,
    recordId: textOrNull(fields.recordId),
    id: textOrNull(fields.id),
    scope: textOrNull(fields.scope),
  };
}

export function parseAmbientDelivery(text: string | null | undefined): AmbientDelivery | null {
  if (!text) return null;
  try {
    return deliveryFrom(JSON.parse(text));
  } catch {
    return null;
  }
}

function newDeliveryId(): string {
  try {
    return crypto.randomUUID();
  } catch {
    return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  }
}

export function persistAmbientWidgetDeliverPending(delivery: AmbientDelivery): void {
  try {
    const scope = currentStorageScope();
    const stored = { observationText: delivery.observationText, recordId: delivery.recordId ?? null, id: delivery.id ?? null, scope };
    setScopedItem(AMBIENT_WIDGET_DELIVER_PENDING_KEY, scope, JSON.stringify(stored));
  } catch {
    // the first event still carries it
  }
}

export function peekAmbientWidgetDeliverPending(): AmbientDelivery | null {
  try {
    return parseAmbientDelivery(getScopedItem(AMBIENT_WIDGET_DELIVER_PENDING_KEY, currentStorageScope()));
  } catch {
    return null;
  }
}

export function consumeAmbientWidgetDeliverPending(): AmbientDelivery | null {
  const pending = peekAmbientWidgetDeliverPending();
  try {
    removeScopedItem(AMBIENT_WIDGET_DELIVER_PENDING_KEY, currentStorageScope());
  } catch {
    // a copy that cannot be removed is dropped as a repeat by its id
  }
  return pending;
}

export function purgeAmbientWidgetDeliverPendingForScope(scope: StorageScope): void {
  try {
    removeScopedItem(AMBIENT_WIDGET_DELIVER_PENDING_KEY, scope);
  } catch {
    // nothing to do
  }
}

/** From the widget: stores the hand-off, then announces it, and once more while nobody took it. */
export async function emitAmbientWidgetDeliverDocument(delivery: AmbientDelivery): Promise<void> {
  const sent: AmbientDelivery = {
    ...delivery,
    recordId: delivery.recordId ?? null,
    id: delivery.id ?? newDeliveryId(),
    scope: currentStorageScope(),
  };
  persistAmbientWidgetDeliverPending(sent);
  if (!isDesktopApp()) return;
  const send = () =>
    emit(AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT, sent).catch((error: unknown) =>
      console.warn("[tolvek] emit ambient-widget-deliver-document", error),
    );
  await send();
  setTimeout(() => {
    if (peekAmbientWidgetDeliverPending()?.id === sent.id) void send();
  }, DELIVERY_RESEND_MS);
}

function readHandled(): string[] {
  try {
    const value = JSON.parse(sessionStorage.getItem(HANDLED_DELIVERIES_KEY) ?? "[]") as unknown;
    return Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];
  } catch {
    return [];
  }
}

/**
 * The main window's rule for a hand-off: only its own account's (or one sent
 * before the widget knew any account), and only one it has not delivered
 * yet in this window's session, reloads included.
 */
export function isNewDelivery(delivery: AmbientDelivery, scope: StorageScope | null = currentStorageScope()): boolean {
  if (delivery.scope && delivery.scope !== scope) return false;
  return !delivery.id || !readHandled().includes(delivery.id);
}

/** Once its observation is in a document: the hand-off is done, its stored copy goes. */
export function markDeliveryHandled(delivery: AmbientDelivery): void {
  if (delivery.id) {
    const handled = readHandled();
    try {
      if (!handled.includes(delivery.id))
        sessionStorage.setItem(HANDLED_DELIVERIES_KEY, JSON.stringify([...handled, delivery.id].slice(-HANDLED_KEPT)));
    } catch {
      // remembered nowhere: a repeat may come through
    }
  }
  const stored = peekAmbientWidgetDeliverPending();
  if (stored && (stored.id ?? stored.observationText) === (delivery.id ?? delivery.observationText)) consumeAmbientWidgetDeliverPending();
}
