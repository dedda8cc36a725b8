import { act, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { REMOTE_PAIRING_KEY } from "@/features/remote";
import { authStore, currentStorageScope, setScopedItem } from "@/shared/session";

const pairedWith = (scope: string | null, machineName: string, pairingId: string) =>
  setScopedItem(
    REMOTE_PAIRING_KEY,
    scope,
    JSON.stringify({ machineId: `m-${pairingId}`, machineName, pairingId, pairedAt: "2026-12-16T10:00:00.000Z" }),
  );
// The phone was paired before the application started: its pairing is read from the account's storage.
pairedWith(currentStorageScope(), "Ordinateur du cabinet", "p1");
const { MobileHeader } = await import("../headers");
const { phonePairing } = await import("../../wiring/phone-pairing");

const title = () => screen.getByTestId("chrome-title-bar").querySelector("h1")?.textContent;

function mount(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <MobileHeader onCreateDocument={() => undefined} />
    </MemoryRouter>,
  );
}

describe("the phone's title bar", () => {
  it.each([
    ["/remote", "Ordinateur du cabinet"],
    ["/", "Bonjour Anne"],
    ["/history", "Historique"],
  ])("on %s reads « %s »", (path, expected) => {
    authStore.setState({ user: { firstName: "Anne" } as never });
    mount(path);
    expect(title()).toBe(expected);
  });

  it("names the page again once the phone is unpaired", async () => {
    mount("/remote");
    expect(title()).toBe("Ordinateur du cabinet");
    await act(() => phonePairing().unpair());
    expect(title()).toBe("Télécommande");
  });

  it("follows the account: the computer the next account paired, or none", () => {
    pairedWith("u:dr-martin", "Poste du Dr Martin", "p2");
    mount("/remote");
    expect(title()).toBe("Télécommande");
    const signIn = (id: string) => act(() => authStore.setState({ authReady: true, isAuthenticated: true, user: { id } as never }));
    signIn("dr-martin");
    expect(title()).toBe("Poste du Dr Martin");
    signIn("dr-roux");
    expect(title()).toBe("Télécommande");
    signIn("dr-martin");
    expect(title()).toBe("Poste du Dr Martin");
  });
});
