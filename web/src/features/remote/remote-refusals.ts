// What the computer tells a phone about a command it did not do, and how the
// phone says it. The notice carries no text of the dictation, only the
// command's id and the reason.
import { create } from "zustand";
import type { RemoteRefusal } from "./remote-consumer";

export const REFUSAL_TEXTS: Record<RemoteRefusal, string> = {
  "unknown-pairing": "Ce téléphone n’est plus appareillé à cet ordinateur.",
  "bad-signature": "La signature de la commande n’a pas été reconnue.",
  "stale-sequence": "La commande est arrivée après une plus récente.",
  replayed: "La commande avait déjà été reçue.",
  "foreign-machine": "La commande visait un autre ordinateur.",
  "too-old": "La commande est arrivée trop tard.",
  "clock-skew": "L’heure du téléphone et celle de l’ordinateur diffèrent de plus d’une minute.",
  busy: "Une dictée est déjà en cours sur l’ordinateur.",
  "no-session": "L’ordinateur n’avait plus de dictée en cours : le texte n’a pas été collé.",
  failed: "L’ordinateur n’a pas pu exécuter la commande.",
};

export const isRemoteRefusal = (value: string): value is RemoteRefusal => Object.hasOwn(REFUSAL_TEXTS, value);

export interface PhoneRefusal {
  commandId: string;
  reason: RemoteRefusal;
}

/** The last refusal the computer sent to this phone, shown by the phone's page. */
export const phoneRefusalStore = create<{ last: PhoneRefusal | null }>()(() => ({ last: null }));
