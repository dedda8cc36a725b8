import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ambientStore, dictationStatusStore } from "@/features/dictation";
import { settingsStore } from "@/features/settings";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { EDIT_DEMO_TIMINGS, EditAnywhereDemo, PASTE_NEXT_APP_MS, PASTE_TEXT_DELAY_MS, PasteAnywhereDemo } from "../demos";
import { OnboardingDialog } from "../onboarding-dialog";
import {
  ONBOARDING_STEPS,
  keyCapsOf,
  nextOnboardingStep,
  onboardingProgressLabel,
  onboardingStepsFor,
  previousOnboardingStep,
  type OnboardingStep,
} from "../onboarding-model";
import { ONBOARDING_STORAGE_KEY, onboardingStore, shouldShowOnboardingRemaining } from "../onboarding-store";
import { OnboardingRemainingCard } from "../remaining-card";

const FRESH = {
  status: null,
  skippedSetup: false,
  dismissedReste: false,
  createdTemplate: false,
  createdShortcut: false,
  open: false,
  step: "welcome" as OnboardingStep,
  overlay: null,
  hideResteSession: false,
};

let fake: FakeBridge | undefined;
beforeEach(() => {
  onboardingStore.setState(FRESH);
  dictationStatusStore.setState({ status: "idle" });
  ambientStore.setState({ status: "idle" });
});
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const stored = () => JSON.parse(localStorage.getItem(ONBOARDING_STORAGE_KEY) ?? "null");

describe("the order of the screens", () => {
  it("walks the desktop's twelve screens, and the browser's ten without the desktop-only ones", () => {
    const walk = (isDesktop: boolean) => {
      const seen: string[] = [];
      let step: OnboardingStep | "complete" = "welcome";
      while (step !== "complete") {
        seen.push(step);
        step = nextOnboardingStep(step, isDesktop);
      }
      return seen;
    };
    expect(walk(true)).toEqual([...ONBOARDING_STEPS]);
    expect(walk(false)).toEqual(onboardingStepsFor(false));
    expect(walk(false)).not.toContain("keyboard");
    expect(nextOnboardingStep("anywhere", false)).toBe("voice");
    expect(nextOnboardingStep("setup", false)).toBe("ready");
    expect(nextOnboardingStep("keyboard", false)).toBe("welcome");
    expect([
      previousOnboardingStep("modes", true),
      previousOnboardingStep("welcome", true),
      previousOnboardingStep("edit-anywhere", false),
    ]).toEqual(["welcome", "welcome", "welcome"]);
  });

  it.each([
    ["welcome", "Étape 1 sur 8"],
    ["mode-assistant", "Étape 2 sur 8 — détail d’un mode"],
    ["edit-anywhere", "Étape 3 sur 8"],
    ["keyboard", "Étape 7 sur 8"],
  ] as const)("labels %s as %s", (step, label) => {
    expect(onboardingProgressLabel(step)).toBe(label);
  });

  it.each([
    ["Ctrl+Shift+Space", ["Ctrl", "Maj", "Espace"]],
    ["Ctrl + Shift + Space", ["Ctrl", "Maj", "Espace"]],
    ["Ctrl+Shift+", ["Ctrl", "Maj"]],
    ["Meta+ArrowUp", ["Cmd", "↑"]],
    ["Alt+K", ["Alt", "K"]],
  ])("shows %s as the caps %j", (accelerator, caps) => {
    expect(keyCapsOf(accelerator)).toEqual(caps);
  });
});

describe("onboardingStore", () => {
  it("moves its status only forward and stores only the lasting fields", () => {
    const { openGuide, skip, complete, replay } = onboardingStore.getState();
    openGuide();
    skip();
    expect(onboardingStore.getState().status).toBe("skipped");
    replay();
    expect(onboardingStore.getState()).toMatchObject({ open: true, step: "welcome" });
    complete();
    skip();
    expect(onboardingStore.getState().status).toBe("seen");
    expect(stored()).toEqual({
      version: 0,
      state: { status: "seen", skippedSetup: false, dismissedReste: false, createdTemplate: false, createdShortcut: false },
    });
  });

  it.each([
    ["nothing created", false, true],
    ["a template created", true, false],
  ])("leaving the setup with %s sets skippedSetup by the case", (_name, created, skipped) => {
    onboardingStore.setState({ open: true, step: "setup" });
    if (created) onboardingStore.getState().markCreatedTemplate();
    onboardingStore.getState().leaveSetup(true);
    expect(onboardingStore.getState()).toMatchObject({ step: "keyboard", skippedSetup: skipped });
    onboardingStore.getState().skip();
    expect(shouldShowOnboardingRemaining(onboardingStore.getState())).toBe(!created);
  });

  it("the card goes for this run by its close mark, and for good by « Ne plus afficher »", () => {
    onboardingStore.setState({ status: "skipped" });
    expect(shouldShowOnboardingRemaining(onboardingStore.getState())).toBe(true);
    onboardingStore.getState().hideResteThisSession();
    expect(shouldShowOnboardingRemaining(onboardingStore.getState())).toBe(false);
    expect(stored().state.dismissedReste).toBe(false);
    onboardingStore.getState().dismissReste();
    expect(stored().state.dismissedReste).toBe(true);
  });
});

function renderGuide(path = "/") {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <OnboardingDialog />
      <OnboardingRemainingCard />
    </MemoryRouter>,
  );
}

describe("OnboardingDialog", () => {
  it("opens by itself at the first stage, with the focus on the call to action, and skips on Escape", async () => {
    renderGuide();
    const next = await screen.findByTestId("onboarding-next");
    expect(next).toHaveTextContent("Montrez-moi");
    expect(next).toHaveFocus();
    expect(screen.getByRole("progressbar")).toHaveAttribute("aria-label", "Étape 1 sur 8");
    expect(screen.queryByTestId("onboarding-back")).toBeNull();
    await userEvent.keyboard("{Escape}");
    expect(onboardingStore.getState()).toMatchObject({ open: false, status: "skipped" });
    expect(await screen.findByText("Il vous reste 2 réglages")).toBeInTheDocument();
  });

  it.each([
    ["a dictation", () => dictationStatusStore.setState({ status: "recording" }), () => dictationStatusStore.setState({ status: "idle" })],
    ["a consultation", () => ambientStore.setState({ status: "listening" }), () => ambientStore.setState({ status: "idle" })],
  ])("waits while %s runs, hides during one and comes back on the same step", async (_name, start, end) => {
    start();
    renderGuide();
    expect(onboardingStore.getState().open).toBe(false);
    act(end);
    await userEvent.click(await screen.findByTestId("onboarding-next"));
    expect(screen.getByTestId("onboarding-step-modes")).toBeInTheDocument();
    act(start);
    expect(screen.queryByTestId("onboarding-dialog")).toBeNull();
    act(end);
    expect(await screen.findByTestId("onboarding-step-modes")).toBeInTheDocument();
  });

  it("in the desktop application walks every screen to the end, with the labels of each", async () => {
    fake = installFakeBridge({ handlers: { get_platform: () => "linux" } });
    settingsStore.getState().setShortcut("toggleDictation", "Ctrl+Shift+Space");
    renderGuide("/documents");
    const labels: string[] = [];
    for (const step of ONBOARDING_STEPS) {
      expect(await screen.findByTestId(`onboarding-step-${step}`)).toBeInTheDocument();
      labels.push((screen.getByTestId("onboarding-next").textContent ?? "").trim());
      await userEvent.click(screen.getByTestId("onboarding-next"));
    }
    expect(labels).toEqual(["Montrez-moi", ...Array(8).fill("Continuer"), "Plus tard", "Garder ces commandes", "Commencer à dicter"]);
    expect(onboardingStore.getState()).toMatchObject({ open: false, status: "seen", skippedSetup: true });
    expect(screen.queryByTestId("onboarding-reste")).toBeNull();
  });
});

describe("demos", () => {
  const reducedMotion = (reduce: boolean) =>
    vi.stubGlobal("matchMedia", (query: string) => ({
      matches: reduce && query.includes("reduced-motion"),
      media: query,
      addEventListener() {},
      removeEventListener() {},
    }));

  it("writes into each application after its delay and moves to the next one", () => {
    vi.useFakeTimers();
    reducedMotion(false);
    render(<PasteAnywhereDemo />);
    expect(screen.getByTestId("target-app-word")).not.toHaveTextContent("Patiente");
    act(() => vi.advanceTimersByTime(PASTE_TEXT_DELAY_MS));
    expect(screen.getByTestId("target-app-word")).toHaveTextContent("Patiente");
    act(() => vi.advanceTimersByTime(PASTE_NEXT_APP_MS - PASTE_TEXT_DELAY_MS));
    expect(screen.getByTestId("target-app-web")).not.toHaveTextContent("Patiente");
  });

  it("with reduced motion shows the text and the edited report at once, and stays there", () => {
    vi.useFakeTimers();
    reducedMotion(true);
    render(
      <>
        <PasteAnywhereDemo />
        <EditAnywhereDemo />
      </>,
    );
    expect(screen.getByTestId("target-app-word")).toHaveTextContent("Patiente");
    expect(screen.getByTestId("edit-anywhere-demo")).toHaveAttribute("data-phase", "done");
    act(() => vi.advanceTimersByTime(20_000));
    expect(screen.getByTestId("target-app-word")).toBeInTheDocument();
    expect(screen.getByTestId("edit-anywhere-demo")).toHaveAttribute("data-phase", "done");
  });

  it("runs the voice-edit loop through its phases", async () => {
    vi.useFakeTimers();
    reducedMotion(false);
    render(<EditAnywhereDemo />);
    const phase = () => screen.getByTestId("edit-anywhere-demo").getAttribute("data-phase");
    expect(phase()).toBe("reset");
    await act(async () => vi.advanceTimersByTimeAsync(EDIT_DEMO_TIMINGS.reset + EDIT_DEMO_TIMINGS.typeChar));
    expect(phase()).toBe("dictating");
    await act(async () => vi.advanceTimersByTimeAsync(EDIT_DEMO_TIMINGS.typeChar * 200 + EDIT_DEMO_TIMINGS.afterTyping));
    expect(phase()).toBe("confirming");
    await act(async () => vi.advanceTimersByTimeAsync(EDIT_DEMO_TIMINGS.confirm + EDIT_DEMO_TIMINGS.press));
    expect(phase()).toBe("done");
    expect(screen.getByTestId("edit-demo-treatment")).toHaveTextContent("Ramipril");
  });
});
