import { render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { onboardingStore } from "@/features/onboarding";
import { GuardedDialogs } from "../guarded-dialogs";

vi.mock(import("@/features/library"), async (original) => ({
  ...(await original()),
  LocalLibraryPromoteDialog: () => {
    throw new Error("rendu impossible");
  },
}));

afterEach(() => vi.restoreAllMocks());

it("a promotion dialog that fails to render leaves the window standing and skips the guide", () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  onboardingStore.setState({ status: null });
  render(
    <>
      <main data-testid="page">page</main>
      <GuardedDialogs />
    </>,
  );
  expect(screen.getByTestId("page")).toBeInTheDocument();
  expect(onboardingStore.getState().status).toBe("skipped");
});
