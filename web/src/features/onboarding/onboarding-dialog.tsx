import { useEffect, useRef } from "react";
import { ambientStore, dictationStatusStore } from "@/features/dictation";
import { isDesktopApp } from "@/shared/session";
import { Dialog, DialogContent, DialogTitle, Icon, mergeClasses } from "@/shared/ui";
import { OnboardingCreateOverlay } from "./create-overlay";
import {
  ONBOARDING_CTA_LABELS,
  ONBOARDING_STAGE_COUNT,
  ONBOARDING_STAGES,
  ONBOARDING_STEP_TITLES,
  onboardingProgressLabel,
  type OnboardingStep,
} from "./onboarding-model";
import { OnboardingScreen } from "./onboarding-screens";
import { onboardingStore, useOnboardingHydrated } from "./onboarding-store";

/** A dictation or a consultation holds the screen: the guide waits until it ends. */
function useSomethingRuns(): boolean {
  const dictating = dictationStatusStore((s) => s.status === "recording" || s.status === "processing");
  const consulting = ambientStore((s) => s.status === "listening" || s.status === "generating");
  return dictating || consulting;
}

export function OnboardingHeader({ step }: { step: OnboardingStep }) {
  const stage = ONBOARDING_STAGES[step];
  const { skip } = onboardingStore.getState();
  return (
    <div className="flex items-center justify-between gap-4">
      <div
        role="progressbar"
        aria-valuemin={1}
        aria-valuemax={ONBOARDING_STAGE_COUNT}
        aria-valuenow={stage}
        aria-label={onboardingProgressLabel(step)}
        data-testid="onboarding-progress"
        className="flex items-center gap-1.5"
      >
        {Array.from({ length: ONBOARDING_STAGE_COUNT }, (_, index) => (
          <span
            key={index}
            className={mergeClasses(
              "h-2 rounded-full transition-all",
              index + 1 === stage ? "w-6 bg-recording" : "w-2",
              index + 1 < stage ? "bg-primary" : index + 1 === stage ? undefined : "bg-muted",
            )}
          />
        ))}
      </div>
      <div className="flex items-center gap-1">
        <button
          type="button"
          data-testid="onboarding-skip"
          onClick={skip}
          className="rounded-lg px-3 py-1.5 text-sm text-muted-foreground hover:bg-muted"
        >
          Passer
        </button>
        <button
          type="button"
          data-testid="onboarding-close"
          aria-label="Fermer le guide"
          onClick={skip}
          className="inline-flex h-9 w-9 items-center justify-center rounded-lg hover:bg-muted"
        >
          <Icon icon="xmark" />
        </button>
      </div>
    </div>
  );
}

export function OnboardingFooter({
  step,
  isDesktop,
  ctaRef,
}: {
  step: OnboardingStep;
  isDesktop: boolean;
  ctaRef: React.Ref<HTMLButtonElement>;
}) {
  const { goBack, goNext, leaveSetup } = onboardingStore.getState();
  return (
    <div className="flex items-center justify-between gap-4">
      {step === "welcome" ? (
        <span />
      ) : (
        <button
          type="button"
          data-testid="onboarding-back"
          onClick={() => goBack(isDesktop)}
          className="inline-flex items-center gap-2 rounded-lg px-3 py-2 text-sm hover:bg-muted"
        >
          <Icon icon="arrow-left" /> Retour
        </button>
      )}
      <button
        type="button"
        ref={ctaRef}
        data-testid="onboarding-next"
        onClick={() => (step === "setup" ? leaveSetup(isDesktop) : goNext(isDesktop))}
        className="inline-flex items-center gap-2 rounded-lg bg-primary px-5 py-2.5 text-sm font-medium text-primary-foreground hover:bg-primary/90"
      >
        {ONBOARDING_CTA_LABELS[step]} <Icon icon="arrow-right" />
      </button>
    </div>
  );
}

export function OnboardingDialog() {
  const hydrated = useOnboardingHydrated();
  const busy = useSomethingRuns();
  const status = onboardingStore((s) => s.status);
  const open = onboardingStore((s) => s.open);
  const step = onboardingStore((s) => s.step);
  const overlay = onboardingStore((s) => s.overlay);
  const cta = useRef<HTMLButtonElement>(null);
  const isDesktop = isDesktopApp();

  useEffect(() => {
    if (hydrated && status === null && !busy && !open) onboardingStore.getState().openGuide();
  }, [hydrated, status, busy, open]);

  const shown = open && !busy;
  return (
    <>
      <Dialog
        open={shown}
        // Escape and a click outside skip the guide; a creation dialog on top keeps it.
        onOpenChange={(next) => (next || overlay ? undefined : onboardingStore.getState().skip())}
      >
        <DialogContent
          showClose={false}
          data-testid="onboarding-dialog"
          aria-labelledby="onboarding-heading"
          aria-describedby={undefined}
          onOpenAutoFocus={(event) => {
            event.preventDefault();
            cta.current?.focus();
          }}
          className="grid h-[80vh] w-[80vw] max-w-none grid-rows-[auto_1fr_auto] gap-6 overflow-hidden p-6 backdrop-blur-sm"
        >
          <DialogTitle className="sr-only">{ONBOARDING_STEP_TITLES[step]}</DialogTitle>
          <OnboardingHeader step={step} />
          <div data-testid={`onboarding-step-${step}`} className="min-h-0 overflow-y-auto">
            <OnboardingScreen step={step} isDesktop={isDesktop} />
          </div>
          <OnboardingFooter step={step} isDesktop={isDesktop} ctaRef={cta} />
        </DialogContent>
      </Dialog>
      {shown ? <OnboardingCreateOverlay /> : null}
    </>
  );
}
