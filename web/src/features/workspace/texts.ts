// The words of the home workspace: its tabs, the render preview of each
// mode and the live stage's labels.
import type { OrbState } from "@/features/dictation";
import type { SpeechMikeConnectionStatus } from "@/features/speechmike";
import type { RecordMode } from "@/shared/model";

export type WorkspaceTabId = "dictation" | "consultation";
export type HomeDictationMode = "dictation" | "assistant";

export const WORKSPACE_TABS: readonly { id: WorkspaceTabId; title: string; subtitle: string }[] = [
  { id: "dictation", title: "Dictée", subtitle: "Dictez et structurez vos textes" },
  { id: "consultation", title: "Consultation", subtitle: "Transcription ambiante et observation" },
];

export const HOME_HISTORY_LIMIT = 5;

const DICTATION_EXAMPLE = "« le patient présente une toux depuis trois jours »";

export const RENDER_PREVIEW: Record<HomeDictationMode, { input: string; caption: string; output: string }> = {
  dictation: { input: DICTATION_EXAMPLE, caption: "transcrit tel quel, mot pour mot", output: DICTATION_EXAMPLE },
  assistant: {
    input:
      "« Rédige-moi une observation médicale pour un patient de 37 ans sans antécédents ni traitement qui se présente pour une douleur thoracique… »",
    caption: "reformulé et structuré par l’IA",
    output: "Motif : Douleur thoracique. Antécédents : aucun. Traitements : aucun.",
  },
};

export const MOBILE_PREVIEW_OUTPUT = "Motif : Douleur thoracique. ATCD : aucun. Clinique : examen libre. Conclusion : ECG, troponine.";

/** The history filter of the dictation tab. */
export const recordModeFor = (mode: HomeDictationMode): RecordMode => (mode === "assistant" ? "assistant" : "voice_dictation");

export const HISTORY_SECTION_TEXTS: Record<HomeDictationMode | "consultation", { title: string; empty: string }> = {
  assistant: { title: "Historique — Assistant IA", empty: "Aucune dictée restructurée par l’assistant IA pour le moment." },
  dictation: { title: "Historique — Dictée vocale", empty: "Aucune dictée vocale enregistrée pour le moment." },
  consultation: { title: "Consultations récentes", empty: "Aucune consultation ambiante enregistrée pour le moment." },
};

/** The live stage's status label and hint for each look of the orb. */
export function stageStatus(state: OrbState, mode: HomeDictationMode): { label: string; hint: string | null } {
  switch (state) {
    case "recording":
      return { label: mode === "assistant" ? "Instruction en cours…" : "Dictée en cours…", hint: "Cliquez pour arrêter l’enregistrement" };
    case "transcribing":
      return { label: "Transcription…", hint: "Conversion de votre voix en texte" };
    case "structuring":
      return { label: "Structuration par l’assistant…", hint: "Rédaction de l’observation par l’IA" };
    default:
      return { label: "Prêt à dicter", hint: null };
  }
}

export const ORB_UNAVAILABLE_LABEL = "Dictée in-app indisponible — une dictée hors application est en cours";

export function homeOrbLabel(state: OrbState, disabled: boolean): string {
  if (disabled) return ORB_UNAVAILABLE_LABEL;
  return state === "idle" ? "Démarrer la dictée" : "Arrêter la dictée";
}

export const sessionBannerText = (sessionMode: RecordMode) =>
  sessionMode === "assistant"
    ? "Dictée en cours : vos prochaines prises la modifieront."
    : "Dictée en cours : vos prochaines prises s’y ajouteront à la suite.";

export interface SpeechMikeChip {
  text: string;
  tooltip: string | null;
  warning: boolean;
}

const SPEECHMIKE_WARNINGS: Partial<Record<SpeechMikeConnectionStatus, string>> = {
  permission: "SpeechMike — permission requise",
  "connected-browser": "SpeechMike — mode Navigateur (boutons inactifs)",
  "wrong-mode": "SpeechMike — mauvais mode",
};

/** The home status line's SpeechMike chip: the model when it answers, a warning when it cannot be used, nothing otherwise. */
export function speechMikeChip(status: SpeechMikeConnectionStatus, model: string | null, message: string | null): SpeechMikeChip | null {
  if (status === "connected") {
    return { text: model ?? "SpeechMike détecté", tooltip: `Dictaphone connecté : ${model ?? "SpeechMike"}`, warning: false };
  }
  const warning = SPEECHMIKE_WARNINGS[status];
  return warning ? { text: warning, tooltip: message, warning: true } : null;
}
