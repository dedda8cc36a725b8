// A scripted phone on the same account as the application under test: it
// joins the account's room with the role "mobile", asks to pair with a
// machine using its own P-256 key, and posts signed remote commands, as the
// phone's page does.
import { createRequire } from "node:module";
import path from "node:path";
import { ROOT, waitFor } from "./process.mjs";
import { BACKEND } from "./backend.mjs";
import { click, textOf, waitForElement } from "./app-page.mjs";

const { WebSocket } = createRequire(path.join(ROOT, "tools/dev-backend/package.json"))("ws");

const API = "/api/v1/voice-recognition";
const SIGNING = { name: "ECDSA", hash: "SHA-256" };

async function call(token, method, route, body) {
  const headers = { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "content-type": "application/json" }) };
  const response = await fetch(`${BACKEND}${route}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

/** The phone in the account's room; `frames` keeps what it received. */
export async function joinRoom(token, professionalId, { device = "mobile", instance = `phone-${Date.now()}` } = {}) {
  const query = new URLSearchParams({ token, device, device_instance: instance, session: professionalId });
  const ws = new WebSocket(`${BACKEND.replace(/^http/, "ws")}/ws/voice-recognition?${query}`);
  const frames = [];
  ws.on("message", (data) => frames.push(JSON.parse(data.toString())));
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  await waitFor(() => frames.some((frame) => frame.type === "connection_established"), { what: "the room joined" });
  return {
    frames,
    send: (payload) => ws.send(JSON.stringify({ type: "relay", ...payload })),
    relayed: () => frames.filter((frame) => frame.type === "peer_event").map((frame) => frame.payload),
    leave: () =>
      new Promise((resolve) => {
        ws.once("close", resolve);
        ws.close();
      }),
  };
}

/** The text both sides sign and check, field for field. */
export function signedText(command) {
  return JSON.stringify([
    "tolvek-remote-v1",
    command.machineId,
    command.pairingId,
    command.seq,
    command.id,
    command.kind,
    command.mode,
    command.text ?? "",
    command.recordId ?? "",
    command.sentAt,
    ...(command.level !== undefined ? [command.level] : []),
  ]);
}

const ECDH = { name: "ECDH", namedCurve: "P-256" };
const utf8 = (text) => new TextEncoder().encode(text);

/**
 * The paired phone's side of the caret: asks the computer for it, answers the
 * computer's challenge with an ECDH key signed by the pinned key, and opens
 * the caret contexts sealed to it. `previews()` gives what it could open.
 */
export function caretReader(room, { machineId, pairingId, key }) {
  let opened = null;
  const answered = new Set();
  const contexts = [];
  const handle = async () => {
    for (const payload of room.relayed()) {
      if (payload.kind === "caret_challenge" && payload.machineId === machineId && !answered.has(payload.nonce)) {
        answered.add(payload.nonce);
        const pair = await crypto.subtle.generateKey(ECDH, false, ["deriveBits"]);
        const { kty, crv, x, y } = await crypto.subtle.exportKey("jwk", pair.publicKey);
        const phoneKey = { kty, crv, x, y };
        const text = JSON.stringify(["tolvek-caret-v1", machineId, pairingId, payload.nonce, payload.hostKey.x, payload.hostKey.y, x, y]);
        const signature = Buffer.from(await crypto.subtle.sign(SIGNING, key.privateKey, utf8(text))).toString("base64url");
        const host = await crypto.subtle.importKey("jwk", payload.hostKey, ECDH, false, []);
        const bits = await crypto.subtle.deriveBits({ name: "ECDH", public: host }, pair.privateKey, 256);
        const material = await crypto.subtle.importKey("raw", bits, "HKDF", false, ["deriveKey"]);
        opened = await crypto.subtle.deriveKey(
          { name: "HKDF", hash: "SHA-256", salt: utf8(payload.nonce), info: utf8("tolvek-caret-v1") },
          material,
          { name: "AES-GCM", length: 256 },
          false,
          ["decrypt"],
        );
        room.send({ kind: "caret_proof", machineId, pairingId, nonce: payload.nonce, phoneKey, signature });
      }
    }
  };
  let seen = 0;
  const open = async () => {
    const sealed = room.relayed().filter((payload) => payload.kind === "caret_sealed" && payload.pairingId === pairingId);
    for (const payload of sealed.slice(seen)) {
      seen += 1;
      if (!opened) continue;
      const plain = await crypto.subtle.decrypt(
        { name: "AES-GCM", iv: Buffer.from(payload.iv, "base64url"), additionalData: utf8(pairingId) },
        opened,
        Buffer.from(payload.data, "base64url"),
      );
      contexts.push(JSON.parse(new TextDecoder().decode(plain)));
    }
  };
  const timer = setInterval(() => {
    room.send({ kind: "caret_request" });
    void handle().then(open);
  }, 500);
  return {
    previews: async () => {
      await handle();
      await open();
      return contexts;
    },
    stop: () => clearInterval(timer),
  };
}

export async function newPhoneKey() {
  const pair = await crypto.subtle.generateKey({ name: "ECDSA", namedCurve: "P-256" }, false, ["sign", "verify"]);
  const { kty, crv, x, y } = await crypto.subtle.exportKey("jwk", pair.publicKey);
  return { privateKey: pair.privateKey, publicKey: { kty, crv, x, y } };
}

export function phone(token) {
  let seq = 0;
  return {
    call: (method, route, body) => call(token, method, route, body),
    machines: async () => (await call(token, "GET", `${API}/machines`)).body.machines,
    requestPairing: async (machineId, key) =>
      (await call(token, "POST", `${API}/pairing-challenges`, { machineId, publicKey: key.publicKey })).body.challenge,
    challenge: async (machineId) => (await call(token, "GET", `${API}/pairing-challenges/${encodeURIComponent(machineId)}`)).body.challenge,
    guess: (machineId, pairingId, value) =>
      call(token, "POST", `${API}/pairing-challenges/${encodeURIComponent(machineId)}/guess`, { pairingId, value }),
    /** A command as the paired phone makes it; `sign` false leaves it unsigned. */
    async command(key, fields, { sign = true } = {}) {
      seq = Math.max(seq + 1, Date.now());
      const command = { id: crypto.randomUUID(), audioSource: "phone", mode: "dictation", seq, sentAt: Date.now(), ...fields };
      const signature = sign
        ? Buffer.from(await crypto.subtle.sign(SIGNING, key.privateKey, new TextEncoder().encode(signedText(command)))).toString(
            "base64url",
          )
        : "AAAA";
      return { ...command, signature };
    },
    post: (command) => call(token, "POST", `${API}/remote-control`, command),
  };
}

/**
 * Pairs the phone with the machine the way the physician does: the right
 * number tapped on the phone, then confirmed in the application's dialog.
 * Answers the pairing and the phone's pinned key.
 */
export async function pairPhone(app, mobile, machineId) {
  const key = await newPhoneKey();
  const { pairingId } = await mobile.requestPairing(machineId, key);
  const code = Number(await textOf(app.session, await waitForElement(app.session, '[data-testid="desktop-pairing-code"]')));
  await waitFor(async () => (await mobile.challenge(machineId))?.options, { what: "the three numbers" });
  await mobile.guess(machineId, pairingId, code);
  await click(app.session, await waitForElement(app.session, '[data-testid="desktop-pairing-confirm"]'));
  await waitFor(async () => (await mobile.challenge(machineId))?.result === "paired", { what: "paired" });
  return { pairingId, key };
}
