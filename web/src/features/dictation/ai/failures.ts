// One classification of every failure of the AI calls, of the dictation path
// and of voice edits, and the French texts shown for each kind.
import { AUTH_REFRESH_UNAVAILABLE, isApiError } from "@/shared/session";
import { hasHostErrorCode, HOST_ERROR_CODES, hostErrorCode, hostErrorText, type HostErrorCode } from "@/shared/shell";
import { CLIPBOARD_WRITE_FAILED } from "../injection/text-injector";
import { isAssistantOutputRejected, OUTPUT_REJECTED_MARKER } from "./guard";

export type AiFailureKind =
  | "network"
  | "timeout"
  | "auth"
  | "auth-unavailable"
  | "server"
  | "llm-unavailable"
  | "target-unwritable"
  | "clipboard"
  | "unsupported-platform"
  | "refused"
  | "unknown";

// Each engine words a failed request its own way.
const NETWORK_MESSAGE = /network|fetch failed|load failed|failed to fetch/i;

/** A request that never reached the server. */
export function isNetworkFailure(error: unknown): boolean {
  return error instanceof Error && !isApiError(error) && NETWORK_MESSAGE.test(error.message);
}

// The codes of the host's text and paste paths, matched anywhere in the message.
const HOST_CODES: Array<[HostErrorCode, AiFailureKind]> = [
  ["TRACKING_UNSUPPORTED", "target-unwritable"],
  ...HOST_ERROR_CODES.filter((code) => code.startsWith("CLIPBOARD_")).map((code): [HostErrorCode, AiFailureKind] => [code, "clipboard"]),
];

// The page's own markers: its web clipboard's refusal, and a host command
// asked for outside the desktop application.
const PAGE_MARKERS: Array<[string, AiFailureKind]> = [
  [CLIPBOARD_WRITE_FAILED, "clipboard"],
  ["UNSUPPORTED_PLATFORM", "unsupported-platform"],
];

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : "";
}

export function classifyAiFailure(error: unknown): AiFailureKind {
  const name = typeof error === "object" && error !== null ? (error as { name?: unknown }).name : undefined;
  if (name === "TimeoutError" || name === "AbortError") return "timeout";
  if (isAssistantOutputRejected(error)) return "refused";
  if (isApiError(error)) {
    const text = error.message;
    if (error.status === 422 && text.includes(OUTPUT_REJECTED_MARKER)) return "refused";
    if (text.includes(AUTH_REFRESH_UNAVAILABLE)) return "auth-unavailable";
    if (text.includes("LLM_UNAVAILABLE")) return "llm-unavailable";
    if (error.status === 401 || error.status === 403) return "auth";
    if (error.status === 502 || error.status === 503 || error.status === 504) return "llm-unavailable";
    return error.status >= 500 ? "server" : "unknown";
  }
  const message = messageOf(error);
  for (const [code, kind] of HOST_CODES) if (hasHostErrorCode(message, code)) return kind;
  for (const [marker, kind] of PAGE_MARKERS) if (message.includes(marker)) return kind;
  return NETWORK_MESSAGE.test(message) ? "network" : "unknown";
}

interface KindTexts {
  overlay: string;
  title: string;
  description: string;
}

const TEXTS: Record<AiFailureKind, KindTexts> = {
  network: {
    overlay: "⚠ Serveur injoignable — texte inchangé",
    title: "Serveur injoignable",
    description:
      "La demande n’a pas pu être envoyée : le texte est resté inchangé dans l’application. Vérifiez votre connexion, puis réessayez.",
  },
  timeout: {
    overlay: "⚠ Délai dépassé — texte inchangé",
    title: "Délai dépassé",
    description: "Le serveur n’a pas répondu à temps : le texte est resté inchangé dans l’application. Réessayez.",
  },
  auth: {
    overlay: "⚠ Session expirée — reconnectez-vous",
    title: "Session expirée",
    description: "Votre session a expiré : le texte est resté inchangé. Reconnectez-vous dans Tolvek, puis réessayez.",
  },
  "auth-unavailable": {
    overlay: "⚠ Connexion au compte impossible — réessayez",
    title: "Connexion au compte impossible",
    description:
      "Votre session n’a pas pu être renouvelée (serveur injoignable) : le texte est resté inchangé. Vous restez connecté ; réessayez dans un instant.",
  },
  server: {
    overlay: "⚠ Erreur du serveur — texte inchangé",
    title: "Erreur du serveur",
    description: "Le serveur n’a pas pu traiter la demande : le texte est resté inchangé dans l’application. Réessayez dans un instant.",
  },
  "llm-unavailable": {
    overlay: "⚠ IA indisponible — texte inchangé",
    title: "Mise en forme IA indisponible",
    description: "Le service d’IA est momentanément indisponible : le texte est resté inchangé. Réessayez dans un instant.",
  },
  "target-unwritable": {
    overlay: "⚠ Application non modifiable — sélectionnez le texte",
    title: "Application non modifiable",
    description:
      "Cette application n’accepte pas la modification directe de son texte (PDF, terminal, champ en lecture seule…). Sélectionnez le texte à corriger avant de dicter, ou copiez-le dans un champ compatible.",
  },
  clipboard: {
    overlay: "⚠ Presse-papiers indisponible — texte inchangé",
    title: "Presse-papiers indisponible",
    description: "Le presse-papiers, nécessaire à cette application, n’a pas pu être utilisé : le texte est resté inchangé. Réessayez.",
  },
  "unsupported-platform": {
    overlay: "⚠ Indisponible sur ce système",
    title: "Non disponible",
    description: "La modification vocale hors application n’est pas disponible sur ce système.",
  },
  refused: {
    overlay: "⚠ Modification refusée — texte inchangé",
    title: "Modification refusée",
    description: "La proposition a été bloquée par le contrôle de sécurité : le document est resté inchangé. Reformulez votre consigne.",
  },
  unknown: {
    overlay: "⚠ Échec de la modification — texte inchangé",
    title: "Modification impossible",
    description: "La modification n’a pas abouti : le texte d’origine est resté inchangé dans l’application. Réessayez.",
  },
};

export function aiFailureOverlayText(kind: AiFailureKind): string {
  return TEXTS[kind].overlay;
}

export function aiFailureToast(kind: AiFailureKind): { title: string; description: string } {
  const { title, description } = TEXTS[kind];
  return { title, description };
}

export const LLM_UNAVAILABLE_TRANSCRIPTION_MESSAGE =
  "Mise en forme IA indisponible. Votre enregistrement est conservé : relancez la transcription.";

export function transcriptionErrorMessage(error: unknown, fallback: string): string {
  const kind = classifyAiFailure(error);
  if (kind === "llm-unavailable") return LLM_UNAVAILABLE_TRANSCRIPTION_MESSAGE;
  if (isApiError(error)) return kind === "unknown" ? fallback : TEXTS[kind].description;
  // A host failure's detail is the system's own words: its code's text instead.
  if (hostErrorCode(error)) return hostErrorText(error, fallback);
  // The page's own markers ("CLIPBOARD_WRITE_FAILED: …") are no text for a physician either.
  const message = messageOf(error);
  if (PAGE_MARKERS.some(([marker, markerKind]) => markerKind === kind && message.includes(marker))) return TEXTS[kind].description;
  return error instanceof Error ? error.message : fallback;
}
