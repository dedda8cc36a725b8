import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { authStore } from "@/shared/session";
import { ProfilePane } from "../panes/profile-pane";

beforeEach(() => {
  authStore.setState({ isAuthenticated: false, user: null });
});

describe("ProfilePane", () => {
  it.each([
    ["desktop", "Créez un compte pour synchroniser l’historique", "Se connecter via Velkaro Hub"],
    ["web", "Session anonyme", "Se connecter via Hub"],
  ] as const)("anonymous on the %s asks to register or sign in", async (surface, title, login) => {
    const onOpenAuth = vi.fn();
    render(<ProfilePane surface={surface} onOpenAuth={onOpenAuth} />);
    expect(screen.getByTestId("settings-profile-anonymous")).toHaveTextContent(title);
    await userEvent.click(screen.getByRole("button", { name: "Créer un compte" }));
    await userEvent.click(screen.getByRole("button", { name: login }));
    expect(onOpenAuth.mock.calls).toEqual([["register"], ["login"]]);
  });

  it("loads the profile once when the first name is missing, then shows the account", async () => {
    let finish!: () => void;
    const fetchCurrentUser = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          finish = () => {
            authStore.setState({ user: { email: "dr@cabinet.fr", firstName: "Camille", lastName: "Martin" } });
            resolve();
          };
        }),
    );
    authStore.setState({ isAuthenticated: true, user: { email: "dr@cabinet.fr" }, fetchCurrentUser });
    render(<ProfilePane surface="desktop" />);
    expect(screen.getByTestId("settings-loading")).toHaveAttribute("aria-label", "Chargement du profil");
    finish();
    expect(await screen.findByTestId("settings-profile")).toHaveTextContent("Camille Martin");
    expect(screen.getByTestId("settings-profile")).toHaveTextContent("dr@cabinet.fr");
    expect(fetchCurrentUser).toHaveBeenCalledOnce();
  });
});
