import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const machines = vi.hoisted(() => ({ list: [] as unknown[] }));
vi.mock("@/features/remote", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/features/remote")>();
  return { ...actual, pairingApi: { ...actual.pairingApi, listMachines: async () => machines.list } };
});

const { authStore } = await import("@/shared/session");
const { pairedPhonesStore, pinnedKeys } = await import("@/features/remote");
const { RemotePage } = await import("../remote-page");

describe("RemotePage", () => {
  afterEach(() => vi.restoreAllMocks());

  it("lists the account's machines on a phone, an offline one without its pairing button", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile");
    authStore.setState({ accessToken: "t", isAuthenticated: true });
    machines.list = [
      { id: "a", name: "Ordinateur de Anne", os: "Linux", version: "Tolvek", online: true },
      { id: "b", name: "PC Windows", os: "Windows", version: "Tolvek", online: false },
    ];
    render(<RemotePage />);
    const cards = await screen.findAllByTestId("remote-machine-card");
    expect(cards.map((card) => card.textContent?.includes("Hors ligne"))).toEqual([false, true]);
    const buttons = screen.getAllByTestId("remote-pair-button") as HTMLButtonElement[];
    expect(buttons.map((button) => button.disabled)).toEqual([false, true]);
    authStore.setState({ accessToken: null, isAuthenticated: false });
  });

  it("lists the phones paired with the computer, each revocable", async () => {
    pairedPhonesStore.setState({
      scope: null,
      phones: [
        {
          pairingId: "p1",
          publicKey: { kty: "EC", crv: "P-256", x: "x", y: "y" },
          fingerprint: "AB CD",
          pairedAt: "2026-12-16T10:00:00.000Z",
          lastSeq: 3,
        },
      ],
      keys: new Map([["p1", {} as CryptoKey]]),
    });
    render(<RemotePage />);
    expect(screen.getAllByTestId("paired-phone")).toHaveLength(1);
    act(() => fireEvent.click(screen.getByTestId("paired-phone-revoke")));
    await waitFor(() => expect(screen.queryAllByTestId("paired-phone")).toHaveLength(0));
    expect(pairedPhonesStore.getState().keys.has("p1")).toBe(false);
  });
});

describe("the account pane on a computer", () => {
  it('lists the phones paired with this computer with "Révoquer", and a revoked one drives it no more', async () => {
    const { SETTINGS_PANE_MAP } = await import("../settings-panes");
    const Profile = SETTINGS_PANE_MAP.profile!;
    authStore.setState({ accessToken: "t", isAuthenticated: true, user: { firstName: "Anne" } as never });
    pairedPhonesStore.setState({
      scope: null,
      phones: [
        {
          pairingId: "p1",
          publicKey: { kty: "EC", crv: "P-256", x: "x", y: "y" },
          fingerprint: "AB CD",
          pairedAt: "2026-12-16T10:00:00.000Z",
          lastSeq: 3,
        },
      ],
      keys: new Map([["p1", {} as CryptoKey]]),
    });
    render(<Profile surface="desktop" onClose={() => undefined} />);
    const revoke = screen.getByTestId("paired-phone-revoke");
    expect(revoke.textContent).toBe("Révoquer");
    act(() => fireEvent.click(revoke));
    await waitFor(() => expect(screen.queryAllByTestId("paired-phone")).toHaveLength(0));
    expect(pinnedKeys.keyOf("p1")).toBeNull();
    authStore.setState({ accessToken: null, isAuthenticated: false, user: null });
  });
});
