// The onboarding guide, its stored progress, and the reminder card of the
// settings it leaves for later.
export {
  ONBOARDING_STEPS,
  ONBOARDING_STAGES,
  ONBOARDING_CTA_LABELS,
  ONBOARDING_STEP_TITLES,
  ONBOARDING_KEY_LABELS,
  DESKTOP_ONLY_STEPS,
  onboardingStepsFor,
  nextOnboardingStep,
  previousOnboardingStep,
  onboardingProgressLabel,
  keyCapsOf,
  type OnboardingStep,
} from "./onboarding-model";
export {
  onboardingStore,
  useOnboardingHydrated,
  shouldShowOnboardingRemaining,
  ONBOARDING_STORAGE_KEY,
  type OnboardingState,
  type OnboardingOverlay,
} from "./onboarding-store";
export { OnboardingHeader, OnboardingFooter } from "./onboarding-dialog";
export { OnboardingRemainingCard } from "./remaining-card";
export { OnboardingSlide, ONBOARDING_PICTURES } from "./onboarding-screens";
export { OnboardingCreateOverlay } from "./create-overlay";
export { PasteAnywhereDemo, TargetAppMockup, EditAnywhereDemo, TARGET_APPS, PASTE_TEXT_DELAY_MS, PASTE_NEXT_APP_MS, EDIT_DEMO_TIMINGS } from "./demos";
