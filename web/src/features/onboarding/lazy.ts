// The onboarding guide's dialog, loaded by the layout when the guide is to be shown.
export { OnboardingDialog } from "./onboarding-dialog";
