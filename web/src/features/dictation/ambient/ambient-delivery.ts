// Where a finished observation goes, and what the physician is told of it.
import { settingsStore } from "@/features/settings";
import { toast } from "@/shared/ui";
import { getPageDelivery } from "../controller/delivery";
import { playDictationSound } from "../controller/sounds";

export const OBSERVATION_NOT_SAVED_MESSAGE =
  "L’observation est générée, mais son enregistrement dans l’historique a échoué. Copiez-la avant de quitter.";

export function toastObservationNotSaved(): void {
  toast({ variant: "destructive", title: "Observation non enregistrée", description: OBSERVATION_NOT_SAVED_MESSAGE });
}

/** Whether this page is the consultation widget's window. */
export function isAmbientWidgetView(): boolean {
  try {
    return new URLSearchParams(globalThis.location?.search ?? "").get("view") === "ambient-widget";
  } catch {
    return false;
  }
}

export interface AmbientWidgetObservation {
  observationText: string;
  recordId: string | null;
}

type WidgetHandOff = (observation: AmbientWidgetObservation) => void;
let widgetHandOff: WidgetHandOff | null = null;

/** The widget window passes an observation no document took to the main window through this. */
export function registerAmbientWidgetHandOff(handOff: WidgetHandOff | null): void {
  widgetHandOff = handOff;
}

/**
 * Delivers an observation: to a live in-app session, else to the open
 * document; otherwise it is held, and a document opens for it (the widget
 * hands it to the main window instead).
 */
export async function deliverAmbientObservation(text: string, recordId: string | null): Promise<{ copiedAt: null; delivered: boolean }> {
  const delivery = getPageDelivery();
  let delivered = await delivery.deliverToLiveRewrite(text, recordId);
  if (!delivered) delivered = delivery.deliverObservationToOpenDocument(text, recordId);
  if (!delivered && text.trim() !== "") {
    delivery.deliverOrStashObservation(text, recordId);
    if (isAmbientWidgetView()) widgetHandOff?.({ observationText: text, recordId });
    else delivery.openDocumentForPendingObservation();
  }
  if (settingsStore.getState().dictationSounds) playDictationSound("delivered");
  return { copiedAt: null, delivered };
}

/** Stops the live in-app consultation and fails its rail item. */
export async function abandonLiveAmbientActivity(summary = "Consultation abandonnée"): Promise<void> {
  await getPageDelivery().abandonLiveAmbient(summary);
}

/** A system notification of a consultation's end, when the physician wants them and the platform has them. */
export async function notifyAmbientResult(title: string, body: string): Promise<void> {
  if (!settingsStore.getState().ambientNotifications) return;
  const Notice = globalThis.Notification;
  if (typeof Notice !== "function") return;
  try {
    let permission = Notice.permission;
    if (permission === "default") permission = await Notice.requestPermission();
    if (permission === "granted") new Notice(title, { body });
  } catch (error) {
    console.warn("[tolvek] notification ambiante impossible", error);
  }
}
