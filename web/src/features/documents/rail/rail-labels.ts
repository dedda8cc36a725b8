// What the rail's orb, status line and activity list say, by the orb's look,
// the rail's mode and whether the document exists yet.
import type { ClassicDictationMode, DocumentActivityItem, OrbState, RailTab } from "@/features/dictation";

export interface RailSituation {
  orbState: OrbState;
  mode: ClassicDictationMode;
  /** The orb cannot work yet: the document is not created. */
  orbDisabled: boolean;
}

export function railOrbLabel({ orbState, mode, orbDisabled }: RailSituation): string {
  if (orbDisabled) return "Dictée indisponible";
  if (orbState === "structuring") return "Structuration en cours";
  if (orbState === "transcribing") return "Transcription en cours";
  if (orbState === "recording") return mode === "assistant" ? "Arrêter l’enregistrement" : "Arrêter la dictée";
  return "Démarrer la dictée";
}

export function railStatus(
  { orbState, mode, orbDisabled }: RailSituation,
  activities: readonly DocumentActivityItem[],
): { label: string; hint: string } {
  const assistant = mode === "assistant";
  if (orbDisabled) return { label: "Orb indisponible", hint: "Tant que le document n’est pas créé." };
  switch (orbState) {
    case "recording":
      return assistant
        ? { label: "Instruction en cours…", hint: "Cliquez pour arrêter l’enregistrement" }
        : { label: "Dictée en cours", hint: "Cliquez l’orb pour terminer" };
    case "structuring":
      return { label: "Structuration par l’assistant…", hint: "Rédaction de l’observation par l’IA" };
    case "transcribing":
      return { label: "Transcription…", hint: assistant ? "Mise au propre de la consigne" : "Le texte va s’insérer dans le document" };
    case "idle":
      if (!assistant) return { label: "Prêt à dicter", hint: "Nouvelle dictée dans ce document" };
      return {
        label: "Prêt à dicter",
        hint: activities.some((item) => item.status !== "live")
          ? "Nouvelle consigne dans ce document"
          : "Le texte structuré sera inséré dans le document",
      };
  }
}

/** The activity list's empty text; undefined leaves the list's own. */
export function railEmptyText(tab: RailTab, mode: ClassicDictationMode): string | undefined {
  if (tab === "consultation") return "Les consultations ambiantes de cette note apparaîtront ici.";
  if (mode === "assistant") return "Les consignes Assistant IA de cette note apparaîtront ici.";
  return undefined;
}
