import { act, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { describe, expect, it } from "vitest";
import { REMOTE_PAIRING_KEY } from "@/features/remote";
import { authStore, currentStorageScope, setScopedItem } from "@/shared/session";

// The phone was paired before the application started: its pairing is read once, from the account's storage.
setScopedItem(
  REMOTE_PAIRING_KEY,
  currentStorageScope(),
  JSON.stringify({ machineId: "m1", machineName: "Ordinateur du cabinet", pairingId: "p1", pairedAt: "2026-12-16T10:00:00.000Z" }),
);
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
});
