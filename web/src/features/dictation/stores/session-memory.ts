import { registerSessionParticipant } from "@/shared/session";
import { documentActivityStore } from "./document-activity-store";

let registered = false;

/**
 * The activity rail holds the sessions of the account that was signed in: it
 * is emptied with the rest of that account's memory at a sign-out or a switch.
 */
export function registerDictationSessionMemory(): void {
  if (registered) return;
  registered = true;
  registerSessionParticipant({
    name: "rail d’activité",
    clearMemory: () => documentActivityStore.getState().resetForDocument(),
  });
}
