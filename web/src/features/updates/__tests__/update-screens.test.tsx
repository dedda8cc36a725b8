import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { settingsStore } from "@/features/settings";
import { UpdatePromptDialog } from "../update-prompt-dialog";
import { updaterStore, type UpdaterStatus } from "../updater-store";
import { UpdatesPane } from "../updates-pane";

const INFO = { version: "1.4.0", date: null, body: "" };
const install = vi.fn(async () => undefined);
const check = vi.fn(async () => undefined);
const relaunch = vi.fn(async () => undefined);

beforeEach(() => {
  for (const action of [install, check, relaunch]) action.mockClear();
  updaterStore.setState({ status: "idle", info: null, progress: null, error: null, promptOpen: false, install, check, relaunch });
});

describe("UpdatesPane", () => {
  it.each([
    ["idle", null, "Vérifiez si une version plus récente est disponible.", "Vérifier les mises à jour"],
    ["checking", null, "Vérification en cours…", "Vérifier les mises à jour"],
    ["up-to-date", null, "Vous utilisez la dernière version.", "Vérifier les mises à jour"],
    ["available", null, "Version 1.4.0 disponible.", "Télécharger et installer"],
    ["downloading", 42, "Téléchargement et installation en cours — 42 %", "Vérifier les mises à jour"],
    ["downloading", null, "Téléchargement et installation en cours…", "Vérifier les mises à jour"],
    ["ready", 100, "Mise à jour installée, redémarrage nécessaire.", "Redémarrer maintenant"],
    ["error", null, "Impossible d’installer la mise à jourFichier altéré. Votre version actuelle reste utilisable.", "Réessayer"],
  ] as [UpdaterStatus, number | null, string, string][])("in %s (progress %s) says %j and offers %j", (status, progress, line, action) => {
    updaterStore.setState({ status, progress, info: INFO, error: "Fichier altéré", failedStep: "install" });
    render(<UpdatesPane />);
    expect(screen.getByTestId("settings-update-status")).toHaveTextContent(line);
    const button = screen.getByRole("button", { name: action });
    expect(button.hasAttribute("disabled")).toBe(status === "checking" || status === "downloading");
    expect(screen.queryByText("Ne fermez pas Tolvek. Aucune autre action n’est requise.") !== null).toBe(status === "downloading");
  });

  it("names the step that failed", () => {
    updaterStore.setState({ status: "error", error: "La recherche n’a pas abouti.", failedStep: "check" });
    render(<UpdatesPane />);
    const status = screen.getByTestId("settings-update-status");
    expect(status).toHaveTextContent("Impossible de vérifier les mises à jour");
    expect(status).not.toHaveTextContent("installer");
  });

  it("each button calls its action, and the policy is stored", async () => {
    updaterStore.setState({ status: "available", info: INFO });
    const { rerender } = render(<UpdatesPane />);
    await userEvent.click(screen.getByRole("button", { name: "Télécharger et installer" }));
    expect(install).toHaveBeenCalledOnce();
    updaterStore.setState({ status: "ready" });
    rerender(<UpdatesPane />);
    await userEvent.click(screen.getByRole("button", { name: "Redémarrer maintenant" }));
    expect(relaunch).toHaveBeenCalledOnce();
    await userEvent.click(screen.getByLabelText(/Effectuer les mises à jour automatiquement/));
    expect(settingsStore.getState().updateStartupPolicy).toBe("auto");
  });
});

describe("UpdatePromptDialog", () => {
  it("names the version; « Installer maintenant » closes it and installs, « Plus tard » only closes it", async () => {
    updaterStore.setState({ status: "available", info: INFO, promptOpen: true });
    render(<UpdatePromptDialog />);
    expect(screen.getByTestId("settings-update-prompt")).toHaveTextContent("Version 1.4.0 disponible");
    await userEvent.click(screen.getByRole("button", { name: "Installer maintenant" }));
    expect(updaterStore.getState().promptOpen).toBe(false);
    expect(install).toHaveBeenCalledOnce();
    updaterStore.setState({ promptOpen: true });
    await userEvent.click(await screen.findByRole("button", { name: "Plus tard" }));
    expect(updaterStore.getState().promptOpen).toBe(false);
    expect(install).toHaveBeenCalledOnce();
  });
});
