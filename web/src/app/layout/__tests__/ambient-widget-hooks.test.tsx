import { render, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";

const created = { count: 0 };

const { useAmbientDeliveryBridge } = await import("../ambient-widget-hooks");
const { authStore } = await import("@/shared/session");
const { pageDelivery } = await import("../../wiring/page-controller");

const KEY = "tolvek:ambient-widget-deliver-pending:anon:unassigned";
const EVENT = "ambient-widget-deliver-document";

function Bridge() {
  useAmbientDeliveryBridge();
  return null;
}

const mount = () =>
  render(
    <MemoryRouter initialEntries={["/"]}>
      <Routes>
        <Route path="*" element={<Bridge />} />
      </Routes>
    </MemoryRouter>,
  );

let bridge: FakeBridge;
let stashed: string[];

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  created.count = 0;
  stashed = [];
  bridge = installFakeBridge({ label: "main", handlers: { "plugin:window|get_all_windows": () => ["main"] }, fallback: () => null });
  // The layout's opener makes the document; here it only counts.
  pageDelivery.setPendingObservationOpener(() => {
    created.count += 1;
  });
  const original = pageDelivery.deliverOrStashObservation;
  vi.spyOn(pageDelivery, "deliverOrStashObservation").mockImplementation((text, recordId) => {
    stashed.push(text);
    return original(text, recordId);
  });
});

afterEach(() => {
  bridge.uninstall();
  pageDelivery.setPendingObservationOpener(null);
  pageDelivery.flushPendingObservation();
  vi.restoreAllMocks();
});

const delivery = (id: string, scope: string | null = "anon:unassigned") => ({ observationText: `Observation ${id}`, recordId: "r1", id, scope });

describe("the main window's delivery bridge", () => {
  it("takes the stored hand-off at mount and drops the event and re-send of the same hand-off", async () => {
    localStorage.setItem(KEY, JSON.stringify(delivery("d1")));
    mount();
    await waitFor(() => expect(created.count).toBe(1));
    expect(localStorage.getItem(KEY)).toBeNull();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    bridge.emit(EVENT, delivery("d1"));
    bridge.emit(EVENT, delivery("d1"));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(stashed).toEqual(["Observation d1"]);
    expect(created.count).toBe(1);
  });

  it("after a reload of the window, a hand-off it already took stays taken", async () => {
    const first = mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    localStorage.setItem(KEY, JSON.stringify(delivery("d2")));
    bridge.emit(EVENT, delivery("d2"));
    await waitFor(() => expect(created.count).toBe(1));
    first.unmount();
    // The re-send stored it again just before the reload.
    localStorage.setItem(KEY, JSON.stringify(delivery("d2")));
    mount();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(stashed).toEqual(["Observation d2"]);
    expect(created.count).toBe(1);
  });

  it("ignores another account's hand-off and leaves its stored copy", async () => {
    const other = "tolvek:ambient-widget-deliver-pending:u:2";
    localStorage.setItem(other, JSON.stringify(delivery("d3", "u:2")));
    mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    bridge.emit(EVENT, delivery("d3", "u:2"));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(stashed).toEqual([]);
    expect(localStorage.getItem(other)).not.toBeNull();
  });

  it("a window that loads before its session is checked takes the stored hand-off once the scope is known", async () => {
    authStore.setState({ authReady: false });
    localStorage.setItem(KEY, JSON.stringify(delivery("d4")));
    mount();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(created.count).toBe(0);
    authStore.setState({ authReady: true });
    await waitFor(() => expect(created.count).toBe(1));
    expect(stashed).toEqual(["Observation d4"]);
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});
