export const ONBOARDING_STEPS = [
  "welcome",
  "modes",
  "mode-dictation",
  "mode-assistant",
  "mode-ambient",
  "anywhere",
  "edit-anywhere",
  "voice",
  "hds",
  "setup",
  "keyboard",
  "ready",
] as const;

export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

export const ONBOARDING_STAGE_COUNT = 8;

export const ONBOARDING_STAGES: Readonly<Record<OnboardingStep, number>> = {
  welcome: 1,
  modes: 2,
  "mode-dictation": 2,
  "mode-assistant": 2,
  "mode-ambient": 2,
  anywhere: 3,
  "edit-anywhere": 3,
  voice: 4,
  hds: 5,
  setup: 6,
  keyboard: 7,
  ready: 8,
};

export const ONBOARDING_CTA_LABELS: Readonly<Record<OnboardingStep, string>> = {
  welcome: "Montrez-moi",
  modes: "Continuer",
  "mode-dictation": "Continuer",
  "mode-assistant": "Continuer",
  "mode-ambient": "Continuer",
  anywhere: "Continuer",
  "edit-anywhere": "Continuer",
  voice: "Continuer",
  hds: "Continuer",
  setup: "Plus tard",
  keyboard: "Garder ces commandes",
  ready: "Commencer à dicter",
};

export const ONBOARDING_STEP_TITLES: Readonly<Record<OnboardingStep, string>> = {
  welcome: "Bienvenue sur Velkaro Tolvek",
  modes: "3 façons de se servir de Velkaro Tolvek",
  "mode-dictation": "Mode dictée vocale",
  "mode-assistant": "Mode Assistant IA",
  "mode-ambient": "Mode Consultation ambiante",
  anywhere: "Tolvek s’intègre dans n’importe quelle application",
  "edit-anywhere": "Modifier directement du texte dans n’importe quelle application",
  voice: "Votre voix",
  hds: "Velkaro Tolvek protège vos données",
  setup: "Vos modèles et raccourcis, déjà sous la main.",
  keyboard: "Quatre raccourcis suffisent.",
  ready: "Vous êtes maintenant prêts à gagner des heures de travail, chaque jour.",
};

export const DESKTOP_ONLY_STEPS: ReadonlySet<OnboardingStep> = new Set(["edit-anywhere", "keyboard"]);

const MODE_DETAILS: ReadonlySet<OnboardingStep> = new Set(["mode-dictation", "mode-assistant", "mode-ambient"]);

export function onboardingStepsFor(isDesktop: boolean): OnboardingStep[] {
  return isDesktop ? [...ONBOARDING_STEPS] : ONBOARDING_STEPS.filter((step) => !DESKTOP_ONLY_STEPS.has(step));
}

export function nextOnboardingStep(step: OnboardingStep, isDesktop: boolean): OnboardingStep | "complete" {
  const steps = onboardingStepsFor(isDesktop);
  const index = steps.indexOf(step);
  if (index < 0) return steps[0]!;
  return steps[index + 1] ?? "complete";
}

export function previousOnboardingStep(step: OnboardingStep, isDesktop: boolean): OnboardingStep {
  const steps = onboardingStepsFor(isDesktop);
  const index = steps.indexOf(step);
  return index > 0 ? steps[index - 1]! : "welcome";
}

export function onboardingProgressLabel(step: OnboardingStep): string {
  const label = `Étape ${ONBOARDING_STAGES[step]} sur ${ONBOARDING_STAGE_COUNT}`;
  return MODE_DETAILS.has(step) ? `${label} — détail d’un mode` : label;
}

const KEY_CAPS: Readonly<Record<string, string>> = {
  Ctrl: "Ctrl",
  Control: "Ctrl",
  Alt: "Alt",
  Shift: "Maj",
  Meta: "Cmd",
  Cmd: "Cmd",
  Command: "Cmd",
  Space: "Espace",
  Enter: "Entrée",
  Escape: "Échap",
  Backspace: "Retour",
  Delete: "Suppr",
  Tab: "Tab",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
};

export const ONBOARDING_KEY_LABELS = KEY_CAPS;

/** The key caps of an accelerator: its parts, trimmed, empty ones dropped, each under its French cap. */
export function keyCapsOf(accelerator: string): string[] {
  return accelerator
    .split("+")
    .map((part) => part.trim())
    .filter((part) => part !== "")
    .map((part) => KEY_CAPS[part] ?? part);
}
