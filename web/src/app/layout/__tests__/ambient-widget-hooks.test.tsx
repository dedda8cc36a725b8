import { render, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setActiveDocumentTarget, type ActiveDocumentTarget } from "@/features/dictation";
import { documentsStore, type DocumentRecord } from "@/features/documents";
import { authStore } from "@/shared/session";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";

/**
 * The backend's documents: a creation with a known id is refused (409). How
 * the next creation goes is set per test: answered, never sent, or received
 * with its answer lost to a reload. `asked` counts the calls, `created` the
 * documents the backend made.
 */
const server = vi.hoisted(() => ({
  documents: new Map<string, { id: string; textContent: string }>(),
  asked: 0,
  created: 0,
  next: "answered" as "answered" | "unsent" | "unanswered",
}));
const blankRecord = (id: string, textContent = "") =>
  ({ id, title: "Sans titre", textContent, htmlContent: "<p></p>", updatedAt: new Date().toISOString() }) as DocumentRecord;
vi.mock("@/features/documents", async (original) => {
  const actual = await original<typeof import("@/features/documents")>();
  const { ApiError: Refusal } = await import("@/shared/session");
  return {
    ...actual,
    createBlankDocument: vi.fn(async ({ id }: { id?: string } = {}) => {
      server.asked += 1;
      const wanted = id ?? `doc-${server.created + 1}`;
      if (server.documents.has(wanted)) throw new Refusal(409, "Ce document existe déjà");
      const how = server.next;
      server.next = "answered";
      if (how === "unsent") return new Promise<never>(() => undefined);
      server.created += 1;
      server.documents.set(wanted, { id: wanted, textContent: "" });
      if (how === "unanswered") return new Promise<never>(() => undefined);
      return blankRecord(wanted);
    }),
    documentRepository: {
      ...actual.documentRepository,
      get: vi.fn(async (id: string) => {
        const stored = server.documents.get(id);
        if (!stored) throw new Refusal(404, "Document introuvable");
        return blankRecord(id, stored.textContent);
      }),
    },
  };
});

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
  const { id } = useParams();
  useEffect(() => {
    if (opensDocument) target = openDocument(id!);
  }, [id]);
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
function openDocument(documentId: string): ActiveDocumentTarget & { inserted: string[] } {
  const inserted: string[] = [];
  const target = {
    documentId,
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
  server.documents.clear();
  server.asked = 0;
  server.created = 0;
  server.next = "answered";
  documentsStore.getState().replaceList([]);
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

const delivery = (id: string, scope: string | null = "anon:unassigned") => ({
  observationText: `Observation ${id}`,
  recordId: "r1",
  id,
  scope,
});
const leaveDocument = () => setActiveDocumentTarget(null);
/** The document page's save coming back with what the open document holds. */
const saveOpenDocument = () => {
  const saved = { id: target!.documentId, textContent: target!.inserted.join("\n\n") };
  server.documents.set(saved.id, saved);
  documentsStore.getState().upsertDocument(blankRecord(saved.id, saved.textContent));
};

describe("the main window's delivery bridge", () => {
  it("takes the stored hand-off at mount into one new document, keeps it stored until that document is saved, and drops the event and re-send of it", async () => {
    localStorage.setItem(KEY, JSON.stringify(delivery("d1")));
    mount();
    await waitFor(() => expect(target?.inserted).toEqual(["Observation d1"]));
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    bridge.emit(EVENT, delivery("d1"));
    await tick();
    expect(localStorage.getItem(KEY)).not.toBeNull();
    saveOpenDocument();
    expect(localStorage.getItem(KEY)).toBeNull();
    leaveDocument();
    bridge.emit(EVENT, delivery("d1"));
    bridge.emit(EVENT, delivery("d1"));
    await tick();
    expect(server.created).toBe(1);
    expect(target?.inserted).toEqual(["Observation d1"]);
  });

  // The main page reloads at some point of the hand-off; the reloaded page
  // finds the stored copy (and the widget's re-send) again.
  it.each([
    ["before the creation was sent", "unsent", false, false],
    ["while the creation was on its way", "unanswered", false, false],
    ["after the creation answered", "answered", false, false],
    ["after the delivery, before the document was saved", "answered", true, false],
    ["after the delivery was saved", "answered", true, true],
  ] as const)("a reload %s: one document, holding the observation once", async (_when, creation, delivered, saved) => {
    server.next = creation;
    opensDocument = delivered;
    const first = mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    localStorage.setItem(KEY, JSON.stringify(delivery("d2")));
    bridge.emit(EVENT, delivery("d2"));
    bridge.emit(EVENT, delivery("d2"));
    await waitFor(() => expect(server.asked).toBe(1));
    await tick();
    if (delivered) await waitFor(() => expect(target?.inserted).toEqual(["Observation d2"]));
    if (saved) saveOpenDocument();
    const before = target;
    first.unmount();
    leaveDocument();
    target = null as typeof target;

    opensDocument = true;
    mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    bridge.emit(EVENT, delivery("d2"));
    await tick();
    expect(server.created).toBe(1);
    const [only] = server.documents.keys();
    if (saved) {
      expect(target).toBeNull();
      expect(before?.inserted).toEqual(["Observation d2"]);
      expect(server.documents.get(only!)?.textContent).toBe("Observation d2");
      return;
    }
    await waitFor(() => expect(target?.inserted).toEqual(["Observation d2"]));
    expect(target?.documentId).toBe(only);
    expect(localStorage.getItem(KEY)).not.toBeNull();
    saveOpenDocument();
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(sessionStorage.getItem("tolvek:ambient-widget-handoff-document")).toBeNull();
  });

  it("a document made for a hand-off and deleted before the observation reached it is made again", async () => {
    opensDocument = false;
    const first = mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    localStorage.setItem(KEY, JSON.stringify(delivery("d6")));
    bridge.emit(EVENT, delivery("d6"));
    await waitFor(() => expect(server.created).toBe(1));
    first.unmount();
    server.documents.clear();

    opensDocument = true;
    mount();
    await waitFor(() => expect(target?.inserted).toEqual(["Observation d6"]));
    expect(server.created).toBe(2);
    expect([...server.documents.keys()]).toEqual([target!.documentId]);
  });

  it("ignores another account's hand-off and leaves its stored copy", async () => {
    const other = "tolvek:ambient-widget-deliver-pending:u:2";
    localStorage.setItem(other, JSON.stringify(delivery("d3", "u:2")));
    mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    bridge.emit(EVENT, delivery("d3", "u:2"));
    await tick();
    expect(server.created).toBe(0);
    expect(localStorage.getItem(other)).not.toBeNull();
  });

  it("a window that loads before its session is checked takes the stored hand-off once the scope is known", async () => {
    authStore.setState({ authReady: false });
    localStorage.setItem(KEY, JSON.stringify(delivery("d4")));
    mount();
    await tick();
    expect(server.created).toBe(0);
    authStore.setState({ authReady: true });
    await waitFor(() => expect(target?.inserted).toEqual(["Observation d4"]));
    saveOpenDocument();
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("a page on its way out starts no document; the stored copy waits for the next page", async () => {
    mount();
    await waitFor(() => expect(bridge.listenerCount(EVENT)).toBe(1));
    localStorage.setItem(KEY, JSON.stringify(delivery("d5")));
    dispatchEvent(new Event("beforeunload"));
    bridge.emit(EVENT, delivery("d5"));
    await tick();
    expect(server.created).toBe(0);
    expect(localStorage.getItem(KEY)).not.toBeNull();
  });
});
