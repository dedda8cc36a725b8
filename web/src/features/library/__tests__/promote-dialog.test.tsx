import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { loadLibrary } from "./library-session";

let fake: FakeFetch;

beforeEach(() => {
  localStorage.clear();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("LocalLibraryPromoteDialog", () => {
  it('asks a second account, declines on "Pas maintenant" and then lets the lists load', async () => {
    const { library } = await loadLibrary({ user: "u2" });
    await library.localLibraryStore.update((snapshot) => ({
      ...snapshot,
      stash: { templates: [{ ...library.fromServerTemplate({ id: "local-1", name: "Trame" }) }], shortcuts: [] },
      knownUserIds: ["u1"],
    }));
    fake.on("GET", "/api/v1/private-templates", { status: 200, body: { templates: [] } });
    fake.on("GET", "/api/v1/ai-assistant/text-shortcuts", { status: 200, body: { text_shortcuts: [] } });

    render(
      <>
        <library.LocalLibraryPromoteDialog />
        <library.TemplatesPage />
      </>,
    );
    expect(screen.getByText("Chargement…")).toBeTruthy();
    expect(await screen.findByText("1 modèle trouvé sur cet ordinateur")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Pas maintenant" }));

    await waitFor(() => expect(screen.queryByText("1 modèle trouvé sur cet ordinateur")).toBeNull());
    expect(await screen.findByText("Aucun modèle pour l'instant.")).toBeTruthy();
    const after = await library.localLibraryStore.load();
    expect([after.declinedForUserIds, after.stash.templates.length]).toEqual([["u2"], 1]);
    expect(fake.callsTo("POST", "/api/v1/private-templates")).toEqual([]);
    await act(async () => undefined);
  });
});
