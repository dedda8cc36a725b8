// Where a finished observation goes, and what the physician is told of it.
import { settingsStore } from "@/features/settings";
import { toast } from "@/shared/ui";
import { getPageDelivery, type Delivery } from "../controller/delivery";
import { playDictationSound } from "../controller/sounds";
import type { ConsultationTarget, ObservationDelivery } from "../stores/ambient-store";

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
 * Delivers a consultation's observation into its own document only: through
 * its live in-app session, else into that document when it is open, else it
 * is held and that document opens to take it. A consultation without a
 * document (the widget's, one found again after a reload) goes into the open
 * document, else it is held and a new document opens for it (the widget hands
 * it to the main window instead). Answers where it went.
 */
export async function deliverAmbientObservation(
  text: string,
  recordId: string | null,
  target: ConsultationTarget = { documentId: null, activityId: null },
  delivery: Delivery = getPageDelivery(),
): Promise<{ deliveredTo: ObservationDelivery }> {
  let deliveredTo: ObservationDelivery = "history";
  if (target.activityId && (await delivery.deliverToLiveRewrite(text, recordId, { activityId: target.activityId }))) {
    deliveredTo = "document";
  } else if (text.trim() !== "") {
    if (delivery.deliverOrStashObservation(text, recordId, target.documentId)) deliveredTo = "document";
    else if (isAmbientWidgetView() && target.documentId === null && widgetHandOff) {
      widgetHandOff({ observationText: text, recordId });
      deliveredTo = "main-window";
    } else delivery.openDocumentForPendingObservation();
  }
  if (settingsStore.getState().dictationSounds) playDictationSound("delivered");
  return { deliveredTo };
}

/** Stops a consultation's in-app session and fails its rail item. */
export async function abandonLiveAmbientActivity(activityId: string, summary = "Consultation abandonnée"): Promise<void> {
  await getPageDelivery().abandonLiveAmbient(summary, activityId);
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
