import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { authStore } from "@/shared/session";
import {
  AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT,
  consumeAmbientWidgetDeliverPending,
  emitAmbientWidgetDeliverDocument,
  parseAmbientDelivery,
  peekAmbientWidgetDeliverPending,
  isNewDelivery,
  markDeliveryHandled,
} from "../delivery";

const KEY = "tolvek:ambient-widget-deliver-pending";
const SCOPE = "anon:unassigned";

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  authStore.setState({ authReady: true, isAuthenticated: false, user: null, anonId: null });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("parseAmbientDelivery", () => {
  it.each([
    ["no text", null, null],
    ["an empty text", "", null],
    ["text that is not JSON", "{observation", null],
    ["no observationText", JSON.stringify({ recordId: "r1" }), null],
    ["an observation of spaces only", JSON.stringify({ observationText: "  \n " }), null],
    ["an observation that is not text", JSON.stringify({ observationText: 3 }), null],
  ])("%s gives none", (_name, text, expected) => {
    expect(parseAmbientDelivery(text)).toBe(expected);
  });

  it("reads a one-letter observation without record as recordId null, and keeps id and scope", () => {
    expect(parseAmbientDelivery(JSON.stringify({ observationText: "a" }))).toEqual({
      observationText: "a",
      recordId: null,
      id: null,
      scope: null,
    });
    expect(parseAmbientDelivery(JSON.stringify({ observationText: "Motif", recordId: "r1", id: "d1", scope: "u:1" }))).toEqual({
      observationText: "Motif",
      recordId: "r1",
      id: "d1",
      scope: "u:1",
    });
  });
});

describe("taking a hand-off in the main window", () => {
  it("takes each id until it is delivered, then never again in this session; hand-offs without id every time", () => {
    const delivery = { observationText: "Motif", recordId: null, id: "d1", scope: SCOPE };
    localStorage.setItem(`${KEY}:${SCOPE}`, JSON.stringify(delivery));
    expect(isNewDelivery(delivery, SCOPE)).toBe(true);
    expect(isNewDelivery(delivery, SCOPE)).toBe(true);
    markDeliveryHandled(delivery);
    expect(isNewDelivery({ ...delivery }, SCOPE)).toBe(false);
    expect(localStorage.getItem(`${KEY}:${SCOPE}`)).toBeNull();
    expect(isNewDelivery({ ...delivery, id: "d2" }, SCOPE)).toBe(true);
    expect(JSON.parse(sessionStorage.getItem("tolvek:ambient-widget-delivered")!)).toEqual(["d1"]);
    markDeliveryHandled({ observationText: "x", recordId: null });
    expect(isNewDelivery({ observationText: "x", recordId: null }, SCOPE)).toBe(true);
  });

  it("keeps a newer stored hand-off when an older one is delivered", () => {
    localStorage.setItem(`${KEY}:${SCOPE}`, JSON.stringify({ observationText: "Nouvelle", recordId: null, id: "d9" }));
    markDeliveryHandled({ observationText: "Ancienne", recordId: null, id: "d8", scope: SCOPE });
    expect(localStorage.getItem(`${KEY}:${SCOPE}`)).not.toBeNull();
  });

  it.each([
    ["its own account's", "u:1", "u:1", true],
    ["another account's", "u:2", "u:1", false],
    ["an anonymous session's while signed in", "anon:a", "u:1", false],
    ["one sent before the widget knew an account", null, "u:1", true],
  ])("takes %s", (_name, sent, here, taken) => {
    expect(isNewDelivery({ observationText: "Motif", recordId: null, id: `id-${String(sent)}`, scope: sent }, here)).toBe(taken);
  });

  it("consumes only the copy of its own scope and leaves another account's stored", () => {
    localStorage.setItem(`${KEY}:${SCOPE}`, JSON.stringify({ observationText: "ici", recordId: null, id: "a" }));
    localStorage.setItem(`${KEY}:u:2`, JSON.stringify({ observationText: "ailleurs", recordId: null, id: "b" }));
    expect(consumeAmbientWidgetDeliverPending()).toMatchObject({ observationText: "ici", id: "a" });
    expect(localStorage.getItem(`${KEY}:${SCOPE}`)).toBeNull();
    expect(localStorage.getItem(`${KEY}:u:2`)).not.toBeNull();
    localStorage.setItem(`${KEY}:${SCOPE}`, "{abîmé");
    expect(consumeAmbientWidgetDeliverPending()).toBeNull();
    expect(localStorage.getItem(`${KEY}:${SCOPE}`)).toBeNull();
  });
});

describe("the widget's hand-off", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = installFakeBridge({ label: "ambient-widget" });
  });
  afterEach(() => bridge.uninstall());

  const sent = () => bridge.emitted.filter((event) => event.event === AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT);

  it("stores it with an id and the scope, announces it, and once more 150 ms later while nobody took it", async () => {
    await emitAmbientWidgetDeliverDocument({ observationText: "Motif : toux", recordId: "r1" });
    const stored = peekAmbientWidgetDeliverPending()!;
    expect(stored).toMatchObject({ observationText: "Motif : toux", recordId: "r1", scope: SCOPE });
    expect(stored.id).toMatch(/\S+/);
    expect(sent()).toHaveLength(1);
    expect(sent()[0]!.payload).toEqual(stored);
    await vi.advanceTimersByTimeAsync(150);
    expect(sent()).toHaveLength(2);
  });

  it("is not sent again when the main window took the stored copy", async () => {
    await emitAmbientWidgetDeliverDocument({ observationText: "Motif", recordId: null });
    consumeAmbientWidgetDeliverPending();
    await vi.advanceTimersByTimeAsync(500);
    expect(sent()).toHaveLength(1);
  });

  it("before the scope is known: nothing stored, and only the first event carries it", async () => {
    authStore.setState({ authReady: false });
    await emitAmbientWidgetDeliverDocument({ observationText: "Motif", recordId: null });
    expect(Object.keys(localStorage).filter((key) => key.startsWith(KEY))).toEqual([]);
    await vi.advanceTimersByTimeAsync(500);
    expect(sent()).toHaveLength(1);
    expect(sent()[0]!.payload).toMatchObject({ scope: null });
  });
});
