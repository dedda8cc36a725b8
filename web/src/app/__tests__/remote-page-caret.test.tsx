import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

const machine = { id: "m1", name: "Ordinateur de Anne", os: "Linux", version: "Tolvek", online: true };
vi.mock("@/features/remote", async (importOriginal) => {
  const actual = await importOriginal<typeof import("@/features/remote/testing")>();
  return { ...actual, pairingApi: { ...actual.pairingApi, listMachines: async () => [machine] } };
});

const { authStore, currentStorageScope, setScopedItem } = await import("@/shared/session");
const { REMOTE_PAIRING_KEY, remoteCaretStore } = await import("@/features/remote/testing");
const { RemotePage } = await import("../remote-page");

describe("the phone's page of a paired computer", () => {
  it("shows the preview of the computer's caret text, and nothing once cleared", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile");
    const signedIn = authStore.getState();
    authStore.setState({ accessToken: "t", isAuthenticated: true, authReady: true, user: { ...signedIn.user!, id: "u1" } });
    setScopedItem(
      REMOTE_PAIRING_KEY,
      currentStorageScope(),
      JSON.stringify({ machineId: "m1", machineName: machine.name, pairingId: "p1" }),
    );
    render(<RemotePage />);
    await screen.findByTestId("remote-speechmike");
    expect(screen.queryByTestId("caret-context-banner")).toBeNull();

    act(() => remoteCaretStore.getState().setContext({ detected: true, preview: "Patiente vue ce matin…", app: "gedit" }));
    const banner = screen.getByTestId("caret-context-banner");
    expect(banner.textContent).toContain("Texte détecté · gedit");
    expect(banner.textContent).toContain("Patiente vue ce matin…");

    act(() => remoteCaretStore.getState().setContext({ detected: false, preview: "", empty: true }));
    expect(screen.queryByTestId("caret-context-banner")).toBeNull();
    authStore.setState(signedIn);
  });
});
