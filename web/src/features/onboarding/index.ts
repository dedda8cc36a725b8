// The onboarding guide, its stored progress, and the reminder card of the
// settings it leaves for later.
export { onboardingStore } from "./onboarding-store";
export { OnboardingRemainingCard } from "./remaining-card";
