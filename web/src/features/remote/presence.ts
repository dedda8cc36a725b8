// Which kinds of device of the account are in its room, and what the room's
// relay frames carry. The rules here are pure: the room applies their results
// to the stores and runs the effects they name (a toast, a hello, a caret read).
import { create } from "zustand";
import type { DeviceKind } from "@/shared/session";
import { isPublicKeyJwk } from "./remote-keys";

export interface DevicePresence {
  desktopPresent: boolean;
  webPresent: boolean;
  mobilePresent: boolean;
  hostKind: "desktop" | "web" | null;
  hostPresent: boolean;
}

export const EMPTY_DEVICE_PRESENCE: DevicePresence = {
  desktopPresent: false,
  webPresent: false,
  mobilePresent: false,
  hostKind: null,
  hostPresent: false,
};

export function makeDevicePresence(desktop: boolean, web: boolean, mobile: boolean, hostFallback = false): DevicePresence {
  const hostKind = desktop ? "desktop" : web ? "web" : null;
  return { desktopPresent: desktop, webPresent: web, mobilePresent: mobile, hostKind, hostPresent: hostKind !== null || hostFallback };
}

export function withOwnDevice(presence: DevicePresence, own: DeviceKind): DevicePresence {
  return makeDevicePresence(
    presence.desktopPresent || own === "desktop",
    presence.webPresent || own === "web",
    presence.mobilePresent || own === "mobile",
    presence.hostPresent && presence.hostKind === null && own === "mobile",
  );
}

export interface DevicePresenceState extends DevicePresence {
  connected: boolean;
  superseded: boolean;
  supersededReason: string | null;
}

export const INITIAL_PRESENCE_STATE: DevicePresenceState = {
  connected: false,
  ...EMPTY_DEVICE_PRESENCE,
  superseded: false,
  supersededReason: null,
};

export const devicePresenceStore = create<DevicePresenceState>()(() => ({ ...INITIAL_PRESENCE_STATE }));

export const presenceOf = (state: DevicePresence): DevicePresence => ({
  desktopPresent: state.desktopPresent,
  webPresent: state.webPresent,
  mobilePresent: state.mobilePresent,
  hostKind: state.hostKind,
  hostPresent: state.hostPresent,
});

// --- presence frames

const KNOWN_DEVICES = new Set(["desktop", "web", "mobile"]);
const knownDevice = (device: string | undefined) => (device && KNOWN_DEVICES.has(device) ? device : undefined);

export function presenceAfterPeerState(
  current: DevicePresence,
  roles: string[],
  devices: string[] | undefined,
  own: DeviceKind,
): DevicePresence {
  if (devices) {
    return withOwnDevice(
      makeDevicePresence(devices.includes("desktop"), devices.includes("web"), devices.includes("mobile") || roles.includes("mobile")),
      own,
    );
  }
  if (roles.includes("host")) {
    const fallback = own === "mobile" && !current.desktopPresent && !current.webPresent;
    return withOwnDevice(makeDevicePresence(current.desktopPresent, current.webPresent, roles.includes("mobile"), fallback), own);
  }
  return withOwnDevice(makeDevicePresence(false, false, roles.includes("mobile")), own);
}

export interface ToastText {
  title: string;
  description: string;
}

export const PHONE_CONNECTED_TOAST: ToastText = {
  title: "Téléphone connecté",
  description: "Les dictées du téléphone apparaîtront ici en direct.",
};
export const WEB_CONNECTED_TOAST: ToastText = {
  title: "Version web connectée",
  description: "La dictée se synchronise avec le navigateur.",
};
export const DESKTOP_CONNECTED_TOAST: ToastText = {
  title: "Poste connecté",
  description: "Le texte peut s’insérer au curseur sur l’ordinateur.",
};
export const SUPERSEDED_TOAST_TITLE = "Session reprise ailleurs";

export interface PeerConnectedOutcome {
  presence: DevicePresence;
  sendHello: boolean;
  toast: ToastText | null;
  readCaret: boolean;
}

export function isCaretHost(own: DeviceKind, presence: DevicePresence): boolean {
  return own === "desktop" || (own === "web" && !presence.desktopPresent);
}

export function presenceAfterPeerConnected(
  current: DevicePresence,
  role: string,
  rawDevice: string | undefined,
  own: DeviceKind,
): PeerConnectedOutcome {
  const device = knownDevice(rawDevice);
  const fallback = role === "host" && device === undefined && own === "mobile" && !current.desktopPresent && !current.webPresent;
  const presence = withOwnDevice(
    makeDevicePresence(
      current.desktopPresent || device === "desktop",
      current.webPresent || device === "web",
      current.mobilePresent || device === "mobile" || role === "mobile",
      fallback,
    ),
    own,
  );
  const phoneArrived = role === "mobile" && !current.mobilePresent;
  let toast: ToastText | null = phoneArrived ? PHONE_CONNECTED_TOAST : null;
  if (own === "mobile" && !current.hostPresent && presence.hostPresent) {
    toast = presence.hostKind === "web" ? WEB_CONNECTED_TOAST : DESKTOP_CONNECTED_TOAST;
  }
  return {
    presence,
    sendHello: role === "mobile" || role === "host",
    toast,
    readCaret: isCaretHost(own, presence) && (role === "mobile" || device === "web"),
  };
}

export function presenceAfterPeerDisconnected(
  current: DevicePresence,
  role: string,
  device: string | undefined,
  own: DeviceKind,
): DevicePresence {
  let { desktopPresent: desktop, webPresent: web, mobilePresent: mobile } = current;
  if (device === "desktop") desktop = false;
  else if (device === "web") web = false;
  else if (device === "mobile" || role === "mobile") mobile = false;
  else if (role === "host") {
    if (own !== "desktop") desktop = false;
    if (own !== "web") web = false;
  }
  return withOwnDevice(makeDevicePresence(desktop, web, mobile), own);
}

export function presenceAfterHostHello(current: DevicePresence, device: "desktop" | "web", own: DeviceKind): DevicePresence {
  return withOwnDevice(
    makeDevicePresence(current.desktopPresent || device === "desktop", current.webPresent || device === "web", current.mobilePresent),
    own,
  );
}

// --- relay messages

export type RelayMessage =
  | { kind: "caret_context"; detected: boolean; preview: string; text?: string; fieldLen?: number; app?: string; empty?: true }
  | { kind: "caret_request" }
  | { kind: "host_hello"; device: "desktop" | "web" }
  | CaretChannelMessage
  | { kind: "remote_refused"; pairingId: string; commandId: string; reason: string };

/**
 * The caret's own channel: the computer asks a phone to prove it holds a
 * pinned key (a fresh nonce and the computer's ECDH key of this room
 * session), the phone answers with its own ECDH key signed by its pinned
 * key, and the caret then travels sealed to that phone only.
 */
export type CaretChannelMessage =
  | { kind: "caret_challenge"; machineId: string; nonce: string; hostKey: JsonWebKey }
  | { kind: "caret_proof"; machineId: string; pairingId: string; nonce: string; phoneKey: JsonWebKey; signature: string }
  | { kind: "caret_sealed"; pairingId: string; iv: string; data: string };

export function encodeRelayMessage(message: RelayMessage): Record<string, unknown> {
  switch (message.kind) {
    case "caret_context": {
      const encoded: Record<string, unknown> = { kind: message.kind, detected: message.detected, preview: message.preview };
      if (message.text) encoded.text = message.text;
      if (typeof message.fieldLen === "number") encoded.fieldLen = message.fieldLen;
      if (message.app) encoded.app = message.app;
      if (message.empty === true) encoded.empty = true;
      return encoded;
    }
    case "caret_request":
      return { kind: message.kind };
    case "host_hello":
      return { kind: message.kind, device: message.device };
    default:
      return { ...message };
  }
}

const isText = (value: unknown): value is string => typeof value === "string" && value !== "";
const point = (jwk: JsonWebKey): JsonWebKey => ({ kty: "EC", crv: "P-256", x: jwk.x!, y: jwk.y! });

export function parseRelayMessage(payload: unknown): RelayMessage | null {
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return null;
  const fields = payload as Record<string, unknown>;
  switch (fields.kind) {
    case "caret_context": {
      if (typeof fields.detected !== "boolean" || typeof fields.preview !== "string") return null;
      const message: RelayMessage = { kind: "caret_context", detected: fields.detected, preview: fields.preview };
      if (typeof fields.text === "string") message.text = fields.text;
      if (typeof fields.fieldLen === "number") message.fieldLen = fields.fieldLen;
      if (typeof fields.app === "string") message.app = fields.app;
      if (fields.empty === true) message.empty = true;
      return message;
    }
    case "caret_request":
      return { kind: "caret_request" };
    case "host_hello":
      return fields.device === "desktop" || fields.device === "web" ? { kind: "host_hello", device: fields.device } : null;
    case "caret_challenge":
      return isText(fields.machineId) && isText(fields.nonce) && isPublicKeyJwk(fields.hostKey)
        ? { kind: "caret_challenge", machineId: fields.machineId, nonce: fields.nonce, hostKey: point(fields.hostKey) }
        : null;
    case "caret_proof":
      return isText(fields.machineId) &&
        isText(fields.pairingId) &&
        isText(fields.nonce) &&
        isPublicKeyJwk(fields.phoneKey) &&
        isText(fields.signature)
        ? {
            kind: "caret_proof",
            machineId: fields.machineId,
            pairingId: fields.pairingId,
            nonce: fields.nonce,
            phoneKey: point(fields.phoneKey),
            signature: fields.signature,
          }
        : null;
    case "caret_sealed":
      return isText(fields.pairingId) && isText(fields.iv) && isText(fields.data)
        ? { kind: "caret_sealed", pairingId: fields.pairingId, iv: fields.iv, data: fields.data }
        : null;
    case "remote_refused":
      return isText(fields.pairingId) && isText(fields.commandId) && isText(fields.reason)
        ? { kind: "remote_refused", pairingId: fields.pairingId, commandId: fields.commandId, reason: fields.reason }
        : null;
    default:
      return null;
  }
}

// --- the caret of the host, as a phone sees it

export type CaretContext = Extract<RelayMessage, { kind: "caret_context" }>;

export interface RemoteCaretState {
  detected: boolean;
  preview: string;
  text: string;
  fieldLen: number;
  app: string;
  updatedAt: number | null;
  setContext(context: Omit<CaretContext, "kind">): void;
  clear(): void;
}

const unixLineBreaks = (text: string) => text.replace(/\r\n?/g, "\n");

const EMPTY_CARET = { detected: false, preview: "", text: "", fieldLen: 0, app: "", updatedAt: null };

export const remoteCaretStore = create<RemoteCaretState>()((set) => ({
  ...EMPTY_CARET,
  setContext: (context) => {
    if (!context.detected && context.empty === true) {
      set((state) => ({ detected: false, preview: "", text: "", fieldLen: 0, app: context.app ?? state.app, updatedAt: Date.now() }));
      return;
    }
    if (!context.detected) {
      set({ detected: false });
      return;
    }
    set({
      detected: true,
      preview: unixLineBreaks(context.preview),
      text: unixLineBreaks(context.text ?? context.preview),
      fieldLen: context.fieldLen ?? 0,
      app: context.app ?? "",
      updatedAt: Date.now(),
    });
  },
  clear: () => set({ ...EMPTY_CARET }),
}));
