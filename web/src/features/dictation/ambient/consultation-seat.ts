// One consultation at a time on this computer. The main window and the
// consultation widget each run their own consultation; the window whose
// consultation listens or generates holds the seat in the web storage both
// share, and the other one's start is refused with where the running one is.
// A window that reloads or whose page crashed gives back its seat as it
// starts again (its capture stopped with its page).

export const CONSULTATION_SEAT_KEY = "tolvek:consultation-seat";

export type ConsultationWindow = "main" | "ambient-widget";

const WHERE: Record<ConsultationWindow, string> = {
  main: "la fenêtre principale de Velkaro Tolvek",
  "ambient-widget": "la fenêtre de consultation",
};

export const seatTakenMessage = (holder: ConsultationWindow) =>
  `Une consultation est déjà en cours dans ${WHERE[holder]}. Terminez-la avant d’en démarrer une autre.`;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function holder(): ConsultationWindow | null {
  try {
    const value = storage()?.getItem(CONSULTATION_SEAT_KEY);
    return value === "main" || value === "ambient-widget" ? value : null;
  } catch {
    return null;
  }
}

/** Takes the seat for this window; answers the refusal text when the other window holds it. */
export function claimConsultationSeat(window: ConsultationWindow): string | null {
  const current = holder();
  if (current && current !== window) return seatTakenMessage(current);
  try {
    storage()?.setItem(CONSULTATION_SEAT_KEY, window);
  } catch {
    // Without storage each window only knows its own consultation.
  }
  return null;
}

/** Gives the seat back, when this window holds it. */
export function releaseConsultationSeat(window: ConsultationWindow): void {
  if (holder() !== window) return;
  try {
    storage()?.removeItem(CONSULTATION_SEAT_KEY);
  } catch {
    // nothing held then
  }
}
