import type { ReportType } from "./feedback-report";

export interface FeedbackTypeEntry {
  type: ReportType;
  label: string;
  hint: string;
  icon: string;
  tint: string;
  field: string;
  placeholder: string;
}

// In the dialog's order.
export const FEEDBACK_DIALOG_TYPES: readonly FeedbackTypeEntry[] = [
  {
    type: "suggestion",
    label: "Proposer une amélioration",
    hint: "Partagez vos idées pour améliorer Tolvek",
    icon: "lightbulb",
    tint: "bg-gold/15 text-gold",
    field: "Décrivez votre idée",
    placeholder: "Ex. : il serait utile de pouvoir…",
  },
  {
    type: "bug",
    label: "Signaler un bug",
    hint: "Quelque chose ne fonctionne pas correctement",
    icon: "bug",
    tint: "bg-destructive/15 text-destructive",
    field: "Que faisiez-vous lorsque le problème est survenu ?",
    placeholder: "Ex. : je dictais un compte rendu quand…",
  },
  {
    type: "question",
    label: "Poser une question",
    hint: "Besoin d'aide ou d'informations",
    icon: "circle-question",
    tint: "bg-primary/15 text-primary",
    field: "Quelle est votre question ?",
    placeholder: "Ex. : comment puis-je…",
  },
];

// The settings pane's wording of the same three types.
export const FEEDBACK_TYPES: readonly { type: ReportType; label: string; hint: string }[] = [
  { type: "suggestion", label: "Proposer une amélioration", hint: "Une idée pour le quotidien au cabinet" },
  { type: "bug", label: "Signaler un bug", hint: "Quelque chose ne fonctionne pas" },
  { type: "question", label: "Poser une question", hint: "Besoin d’aide sur un réglage" },
];
