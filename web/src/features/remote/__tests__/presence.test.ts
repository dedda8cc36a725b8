import { beforeEach, describe, expect, it } from "vitest";
import {
  EMPTY_DEVICE_PRESENCE,
  PHONE_CONNECTED_TOAST,
  WEB_CONNECTED_TOAST,
  DESKTOP_CONNECTED_TOAST,
  encodeRelayMessage,
  isCaretHost,
  makeDevicePresence,
  parseRelayMessage,
  presenceAfterHostHello,
  presenceAfterPeerConnected,
  presenceAfterPeerDisconnected,
  presenceAfterPeerState,
  remoteCaretStore,
  withOwnDevice,
} from "../presence";

describe("device presence", () => {
  it("computes the host kind, desktop first", () => {
    expect(makeDevicePresence(true, true, false)).toMatchObject({ hostKind: "desktop", hostPresent: true });
    expect(makeDevicePresence(false, true, false)).toMatchObject({ hostKind: "web", hostPresent: true });
    expect(makeDevicePresence(false, false, true)).toMatchObject({ hostKind: null, hostPresent: false });
    expect(makeDevicePresence(false, false, true, true)).toMatchObject({ hostKind: null, hostPresent: true });
  });

  it("adds the own device, and keeps an unnamed host only for a phone", () => {
    const unnamedHost = makeDevicePresence(false, false, false, true);
    expect(withOwnDevice(unnamedHost, "mobile")).toMatchObject({ mobilePresent: true, hostPresent: true, hostKind: null });
    expect(withOwnDevice(unnamedHost, "web")).toMatchObject({ webPresent: true, hostKind: "web" });
    expect(withOwnDevice(EMPTY_DEVICE_PRESENCE, "desktop")).toMatchObject({ desktopPresent: true, hostKind: "desktop" });
  });

  it.each([
    ["devices listed", [], ["desktop", "mobile"], "web", { desktopPresent: true, webPresent: true, mobilePresent: true }],
    ["a phone named by role only", ["mobile"], [], "desktop", { desktopPresent: true, mobilePresent: true, webPresent: false }],
    ["no devices, a host role, on a phone", ["host"], undefined, "mobile", { hostPresent: true, hostKind: null, mobilePresent: true }],
    ["no devices, no host", ["mobile"], undefined, "desktop", { desktopPresent: true, mobilePresent: true }],
  ] as const)("peer_state with %s", (_name, roles, devices, own, expected) => {
    expect(presenceAfterPeerState(EMPTY_DEVICE_PRESENCE, [...roles], devices ? [...devices] : undefined, own)).toMatchObject(expected);
  });

  it("greets and toasts once when the first phone arrives at a desktop", () => {
    const own = withOwnDevice(EMPTY_DEVICE_PRESENCE, "desktop");
    const first = presenceAfterPeerConnected(own, "mobile", "mobile", "desktop");
    expect(first).toMatchObject({ sendHello: true, toast: PHONE_CONNECTED_TOAST, readCaret: true });
    expect(first.presence.mobilePresent).toBe(true);
    const again = presenceAfterPeerConnected(first.presence, "mobile", "mobile", "desktop");
    expect(again.toast).toBeNull();
  });

  it.each([
    ["a desktop", "desktop", DESKTOP_CONNECTED_TOAST],
    ["a web browser", "web", WEB_CONNECTED_TOAST],
    ["an unnamed host", undefined, DESKTOP_CONNECTED_TOAST],
  ] as const)("tells a phone that %s arrived", (_name, device, toast) => {
    const phone = withOwnDevice(EMPTY_DEVICE_PRESENCE, "mobile");
    const outcome = presenceAfterPeerConnected(phone, "host", device, "mobile");
    expect(outcome.toast).toEqual(toast);
    expect(outcome.presence.hostPresent).toBe(true);
    expect(outcome.readCaret).toBe(false);
  });

  it("makes a web browser the caret host only while no desktop is present", () => {
    expect(isCaretHost("web", makeDevicePresence(false, true, true))).toBe(true);
    expect(isCaretHost("web", makeDevicePresence(true, true, true))).toBe(false);
    expect(isCaretHost("mobile", makeDevicePresence(false, false, true))).toBe(false);
    expect(isCaretHost("desktop", makeDevicePresence(true, false, false))).toBe(true);
  });

  it.each([
    ["the desktop, seen from a phone", "host", "desktop", "mobile", { desktopPresent: false, webPresent: true, mobilePresent: true }],
    ["the phone by role", "mobile", undefined, "desktop", { desktopPresent: true, webPresent: true, mobilePresent: false }],
    ["an unnamed host, seen from the desktop", "host", undefined, "desktop", { desktopPresent: true, webPresent: false }],
  ] as const)("forgets %s when it leaves", (_name, role, device, own, expected) => {
    const all = makeDevicePresence(true, true, true);
    expect(presenceAfterPeerDisconnected(all, role, device, own)).toMatchObject(expected);
  });

  it("learns the host's kind from its hello", () => {
    const phone = withOwnDevice(makeDevicePresence(false, false, false, true), "mobile");
    expect(presenceAfterHostHello(phone, "web", "mobile")).toMatchObject({ hostKind: "web", webPresent: true, mobilePresent: true });
  });
});

describe("relay messages", () => {
  it.each([
    [{ kind: "caret_request" }, { kind: "caret_request" }],
    [
      { kind: "host_hello", device: "web" },
      { kind: "host_hello", device: "web" },
    ],
    [
      { kind: "caret_context", detected: true, preview: "p", text: "t", fieldLen: 4, app: "Word", empty: false },
      { kind: "caret_context", detected: true, preview: "p", text: "t", fieldLen: 4, app: "Word" },
    ],
    [
      { kind: "caret_context", detected: false, preview: "", empty: true },
      { kind: "caret_context", detected: false, preview: "", empty: true },
    ],
  ])("reads %j", (payload, expected) => {
    expect(parseRelayMessage(payload)).toEqual(expected);
  });

  it.each([
    null,
    [],
    { kind: "caret_context", detected: "yes", preview: "p" },
    { kind: "caret_context", detected: true },
    { kind: "host_hello", device: "mobile" },
    { kind: "ping" },
  ])("drops %j", (payload) => {
    expect(parseRelayMessage(payload)).toBeNull();
  });

  it("sends only the fields that carry something", () => {
    expect(encodeRelayMessage({ kind: "caret_context", detected: true, preview: "p", text: "", app: "", fieldLen: 0 })).toEqual({
      kind: "caret_context",
      detected: true,
      preview: "p",
      fieldLen: 0,
    });
  });
});

describe("remoteCaretStore", () => {
  beforeEach(() => remoteCaretStore.getState().clear());

  it("keeps the last text when the caret is lost, clears it when the field is empty", () => {
    const store = remoteCaretStore.getState();
    store.setContext({ detected: true, preview: "a\r\nb", fieldLen: 3, app: "Word" });
    expect(remoteCaretStore.getState()).toMatchObject({ detected: true, preview: "a\nb", text: "a\nb", fieldLen: 3, app: "Word" });
    store.setContext({ detected: false, preview: "" });
    expect(remoteCaretStore.getState()).toMatchObject({ detected: false, text: "a\nb", app: "Word" });
    store.setContext({ detected: false, preview: "", empty: true });
    expect(remoteCaretStore.getState()).toMatchObject({ detected: false, text: "", preview: "", fieldLen: 0, app: "Word" });
  });
});
