import { render, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setActiveDocumentTarget, type ActiveDocumentTarget } from "@/features/dictation";
import { authStore } from "@/shared/session";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";

const created = vi.hoisted(() => ({ count: 0 }));
vi.mock("@/features/documents", async (original) => ({
  ...(await original<typeof import("@/features/documents")>()),
  createBlankDocument: vi.fn(async () => {
    created.count += 1;
    return { id: `doc-${created.count}`, title: "Nouveau document", htmlContent: "", updatedAt: new Date().toISOString() };
  }),
}));

const { useAmbientDeliveryBridge } = await import("../ambient-widget-hooks");

const KEY = "tolvek:ambient-widget-deliver-pending:anon:unassigned";
const EVENT = "ambient-widget-deliver-document";
const tick = () => new Promise((resolve) => setTimeout(resolve, 20));

function Bridge() {
  useAmbientDeliveryBridge();
  return null;
}

/** The document page registers itself as the target, unless this page is about to reload. */
function DocumentPage() {
  useEffect(() => {
    if (opensDocument) target = openDocument();
  }, []);
  return null;
}

const mount = () =>
  render(
    <MemoryRouter initialEntries={["/"]}>
      <Bridge />
      <Routes>
        <Route path="/documents/:id" element={<DocumentPage />} />
        <Route path="*" element={null} />
      </Routes>
    </MemoryRouter>,
  );

/** A document page as it registers itself: it receives what the page's delivery holds. */
function openDocument(): ActiveDocumentTarget & { inserted: string[] } {
  const inserted: string[] = [];
  const target = {
    documentId: `doc-${inserted.length}`,
    inserted,
    isEmpty: () => true,
    getPlainText: () => "",
    append: vi.fn(),
    fill: vi.fn(),
    insertAtCaret: vi.fn(),
    setLivePartial: vi.fn(),
    proposeDiffs: vi.fn(),
    insertObservation: (text: string) => void inserted.push(text),
    startLiveActivity: () => "a1",
    completeLiveActivity: vi.fn(),
    failLiveActivity: vi.fn(),
  };
  setActiveDocumentTarget(target);
  return target;
}

let bridge: FakeBridge;
let opensDocument: boolean;
let target: ReturnType<typeof openDocument> | null;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  created.count = 0;
  opensDocument = true;
  target = null;
  bridge = installFakeBridge({ label: "main", handlers: { "plugin:window|get_all_windows": () => ["main"] }, fallback: () => null });
});

afterEach(() => {
  bridge.uninstall();
  setActiveDocumentTarget(null);
  authStore.setState({ authReady: true });
  vi.restoreAllMocks();
});

const delivery = (id: string, scope: string | null = "anon:unassigned") => ({ observationText: `Observation ${id}`, recordId: "r1", id, scope });
const leaveDocument = () => setActiveDocumentTarget(null);

describe("the main window's delivery bridge", () => {
  it("takes the stored hand-off at mount into one new document and drops the event and re-send of it", async () => {
    localStorage.setItem(KEY, JSON.stringify(delivery("d1")));
    mount();
    await waitFor(() => expect(target?.inserted).toEqual(["Observation d1"]));
    expect(localStorage.getItem(KEY)).toBeNull();
    leaveDocument();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    bridge.emit(EVENT, delivery("d1"));
    bridge.emit(EVENT, delivery("d1"));
    await tick();
    expect(created.count).toBe(1);
  });

  it("keeps the stored copy until a document holds it: a reload before that delivers it then, and only then", async () => {
    opensDocument = false;
    const first = mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    localStorage.setItem(KEY, JSON.stringify(delivery("d2")));
    bridge.emit(EVENT, delivery("d2"));
    bridge.emit(EVENT, delivery("d2"));
    await tick();
    expect(created.count).toBe(1);
    expect(localStorage.getItem(KEY)).not.toBeNull();
    first.unmount();

    opensDocument = true;
    const second = mount();
    await waitFor(() => expect(target?.inserted).toEqual(["Observation d2"]));
    expect(created.count).toBe(2);
    expect(localStorage.getItem(KEY)).toBeNull();
    second.unmount();
    leaveDocument();

    localStorage.setItem(KEY, JSON.stringify(delivery("d2")));
    mount();
    await tick();
    expect(created.count).toBe(2);
  });

  it("ignores another account's hand-off and leaves its stored copy", async () => {
    const other = "tolvek:ambient-widget-deliver-pending:u:2";
    localStorage.setItem(other, JSON.stringify(delivery("d3", "u:2")));
    mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    bridge.emit(EVENT, delivery("d3", "u:2"));
    await tick();
    expect(created.count).toBe(0);
    expect(localStorage.getItem(other)).not.toBeNull();
  });

  it("a window that loads before its session is checked takes the stored hand-off once the scope is known", async () => {
    authStore.setState({ authReady: false });
    localStorage.setItem(KEY, JSON.stringify(delivery("d4")));
    mount();
    await tick();
    expect(created.count).toBe(0);
    authStore.setState({ authReady: true });
    await waitFor(() => expect(target?.inserted).toEqual(["Observation d4"]));
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("a page on its way out starts no document; the stored copy waits for the next page", async () => {
    mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    localStorage.setItem(KEY, JSON.stringify(delivery("d5")));
    dispatchEvent(new Event("beforeunload"));
    bridge.emit(EVENT, delivery("d5"));
    await tick();
    expect(created.count).toBe(0);
    expect(localStorage.getItem(KEY)).not.toBeNull();
  });
});
