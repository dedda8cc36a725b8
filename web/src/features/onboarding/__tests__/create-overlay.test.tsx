import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { toastStore } from "@/shared/ui";
import { OnboardingCreateOverlay } from "../create-overlay";
import { onboardingStore } from "../onboarding-store";

const create = vi.fn();

// The library's dialog reduced to its contract: a submit that reports failure by rejecting.
vi.mock("@/features/library", () => ({
  useTemplates: () => ({ templates: [], create }),
  useTextShortcuts: () => ({ shortcuts: [], create }),
  TemplateDialog: ({ onSubmit }: { onSubmit(input: unknown): Promise<unknown> }) => (
    <button type="button" onClick={() => void onSubmit({ name: "Courrier" }).catch(() => undefined)}>
      Enregistrer
    </button>
  ),
  TextShortcutDialog: () => null,
}));

beforeEach(() => {
  create.mockReset();
  toastStore.setState({ toasts: [] });
  onboardingStore.setState({ open: true, step: "setup", overlay: "template", createdTemplate: false, createdShortcut: false });
});

describe("OnboardingCreateOverlay", () => {
  it.each([
    ["with its message", new Error("Nom déjà pris"), "Nom déjà pris"],
    ["without one", new Error(""), "Enregistrement impossible"],
  ])("a failed creation toasts the error %s and marks nothing", async (_name, failure, text) => {
    create.mockRejectedValue(failure);
    render(<OnboardingCreateOverlay />);
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    await vi.waitFor(() =>
      expect(toastStore.getState().toasts).toMatchObject([{ title: "Erreur", description: text, variant: "destructive" }]),
    );
    expect(onboardingStore.getState()).toMatchObject({ createdTemplate: false, overlay: "template" });
  });

  it("a created template is marked and toasted", async () => {
    create.mockResolvedValue({ id: "t1" });
    render(<OnboardingCreateOverlay />);
    await userEvent.click(screen.getByRole("button", { name: "Enregistrer" }));
    await vi.waitFor(() => expect(onboardingStore.getState()).toMatchObject({ createdTemplate: true, overlay: null }));
    expect(toastStore.getState().toasts).toMatchObject([{ title: "Créé", description: "Modèle créé" }]);
  });
});
