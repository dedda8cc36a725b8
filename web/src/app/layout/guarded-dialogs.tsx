import { Suspense } from "react";
import { ErrorBoundary } from "@/shared/ui";
import { LocalLibraryPromoteDialog } from "@/features/library";
import { onboardingStore } from "@/features/onboarding";
import { OnboardingDialog } from "../lazy-pages";

/**
 * The dialogs that may open over any page on their own: a failure to render
 * one of them shows nothing and never takes the window down with it.
 */
export function GuardedDialogs() {
  // The guide's dialog (and the editors its steps open) loads only while the
  // guide may show: never seen, or opened again from its reminder card.
  const guideWanted = onboardingStore((s) => s.status === null || s.open);
  return (
    <ErrorBoundary fallback={null} quiet onError={() => onboardingStore.getState().skip()}>
      <LocalLibraryPromoteDialog />
      {guideWanted ? (
        <Suspense fallback={null}>
          <OnboardingDialog />
        </Suspense>
      ) : null}
    </ErrorBoundary>
  );
}
