import { useSyncExternalStore } from "react";
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { safeLocalStorage } from "@/shared/lib";
import { nextOnboardingStep, previousOnboardingStep, type OnboardingStep } from "./onboarding-model";

export const ONBOARDING_STORAGE_KEY = "tolvek.onboarding.v1";

export type OnboardingOverlay = "template" | "shortcut";

export interface OnboardingState {
  status: null | "skipped" | "seen";
  skippedSetup: boolean;
  dismissedReste: boolean;
  createdTemplate: boolean;
  createdShortcut: boolean;
  open: boolean;
  step: OnboardingStep;
  overlay: OnboardingOverlay | null;
  hideResteSession: boolean;

  openGuide(): void;
  replay(): void;
  skip(): void;
  complete(): void;
  goNext(isDesktop: boolean): void;
  goBack(isDesktop: boolean): void;
  setOverlay(kind: OnboardingOverlay | null): void;
  markCreatedTemplate(): void;
  markCreatedShortcut(): void;
  leaveSetup(isDesktop: boolean): void;
  dismissReste(): void;
  hideResteThisSession(): void;
}

type Persisted = Pick<OnboardingState, "status" | "skippedSetup" | "dismissedReste" | "createdTemplate" | "createdShortcut">;

// One guide per installation: the key is not scoped to an account.
export const onboardingStore = create<OnboardingState>()(
  persist(
    (set, get) => ({
      status: null,
      skippedSetup: false,
      dismissedReste: false,
      createdTemplate: false,
      createdShortcut: false,
      open: false,
      step: "welcome",
      overlay: null,
      hideResteSession: false,

      openGuide: () => set({ open: true, step: "welcome", overlay: null }),
      replay: () => get().openGuide(),
      skip: () => set(({ status }) => ({ open: false, overlay: null, status: status ?? "skipped" })),
      complete: () => set({ open: false, overlay: null, status: "seen" }),
      goNext: (isDesktop) => {
        const next = nextOnboardingStep(get().step, isDesktop);
        if (next === "complete") get().complete();
        else set({ step: next, overlay: null });
      },
      goBack: (isDesktop) => set(({ step }) => ({ step: previousOnboardingStep(step, isDesktop), overlay: null })),
      setOverlay: (overlay) => set({ overlay }),
      markCreatedTemplate: () => set({ createdTemplate: true, overlay: null }),
      markCreatedShortcut: () => set({ createdShortcut: true, overlay: null }),
      leaveSetup: (isDesktop) => {
        const { createdTemplate, createdShortcut } = get();
        if (!createdTemplate && !createdShortcut) set({ skippedSetup: true });
        get().goNext(isDesktop);
      },
      dismissReste: () => set({ dismissedReste: true, hideResteSession: true }),
      hideResteThisSession: () => set({ hideResteSession: true }),
    }),
    {
      name: ONBOARDING_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => safeLocalStorage),
      partialize: ({ status, skippedSetup, dismissedReste, createdTemplate, createdShortcut }): Persisted => ({
        status,
        skippedSetup,
        dismissedReste,
        createdTemplate,
        createdShortcut,
      }),
    },
  ),
);

const subscribeHydration = (onChange: () => void) => {
  const stopStart = onboardingStore.persist.onHydrate(onChange);
  const stopEnd = onboardingStore.persist.onFinishHydration(onChange);
  return () => {
    stopStart();
    stopEnd();
  };
};

/** True once the stored progress has been read: until then nothing decides to open the guide. */
export function useOnboardingHydrated(): boolean {
  return useSyncExternalStore(subscribeHydration, () => onboardingStore.persist.hasHydrated());
}

export function shouldShowOnboardingRemaining(state: OnboardingState): boolean {
  return (
    !state.open &&
    state.status !== null &&
    !state.hideResteSession &&
    !state.dismissedReste &&
    !state.createdTemplate &&
    !state.createdShortcut
  );
}
