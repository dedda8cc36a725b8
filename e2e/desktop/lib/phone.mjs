// A scripted phone on the same account as the application under test: it
// joins the account's room with the role "mobile", asks to pair with a
// machine using its own P-256 key, and posts signed remote commands, as the
// phone's page does.
import { createRequire } from 'node:module';
import path from 'node:path';
import { ROOT, waitFor } from './process.mjs';
import { BACKEND } from './backend.mjs';

const { WebSocket } = createRequire(path.join(ROOT, 'tools/dev-backend/package.json'))('ws');

const API = '/api/v1/voice-recognition';
const SIGNING = { name: 'ECDSA', hash: 'SHA-256' };

async function call(token, method, route, body) {
  const headers = { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) };
  const response = await fetch(`${BACKEND}${route}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

/** The phone in the account's room; `frames` keeps what it received. */
export async function joinRoom(token, professionalId, { device = 'mobile', instance = `phone-${Date.now()}` } = {}) {
  const query = new URLSearchParams({ token, device, device_instance: instance, session: professionalId });
  const ws = new WebSocket(`${BACKEND.replace(/^http/, 'ws')}/ws/voice-recognition?${query}`);
  const frames = [];
  ws.on('message', (data) => frames.push(JSON.parse(data.toString())));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  await waitFor(() => frames.some((frame) => frame.type === 'connection_established'), { what: 'the room joined' });
  return {
    frames,
    relayed: () => frames.filter((frame) => frame.type === 'peer_event').map((frame) => frame.payload),
    leave: () => new Promise((resolve) => {
      ws.once('close', resolve);
      ws.close();
    }),
  };
}

/** The text both sides sign and check, field for field. */
export function signedText(command) {
  return JSON.stringify([
    'tolvek-remote-v1',
    command.machineId,
    command.pairingId,
    command.seq,
    command.id,
    command.kind,
    command.mode,
    command.text ?? '',
    command.recordId ?? '',
    command.sentAt,
  ]);
}

export async function newPhoneKey() {
  const pair = await crypto.subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false, ['sign', 'verify']);
  const { kty, crv, x, y } = await crypto.subtle.exportKey('jwk', pair.publicKey);
  return { privateKey: pair.privateKey, publicKey: { kty, crv, x, y } };
}

export function phone(token) {
  let seq = 0;
  return {
    call: (method, route, body) => call(token, method, route, body),
    machines: async () => (await call(token, 'GET', `${API}/machines`)).body.machines,
    requestPairing: async (machineId, key) => (await call(token, 'POST', `${API}/pairing-challenges`, { machineId, publicKey: key.publicKey })).body.challenge,
    challenge: async (machineId) => (await call(token, 'GET', `${API}/pairing-challenges/${encodeURIComponent(machineId)}`)).body.challenge,
    guess: (machineId, pairingId, value) => call(token, 'POST', `${API}/pairing-challenges/${encodeURIComponent(machineId)}/guess`, { pairingId, value }),
    /** A command as the paired phone makes it; `sign` false leaves it unsigned. */
    async command(key, fields, { sign = true } = {}) {
      seq = Math.max(seq + 1, Date.now());
      const command = { id: crypto.randomUUID(), audioSource: 'phone', mode: 'dictation', seq, sentAt: Date.now(), ...fields };
      const signature = sign
        ? Buffer.from(await crypto.subtle.sign(SIGNING, key.privateKey, new TextEncoder().encode(signedText(command)))).toString('base64url')
        : 'AAAA';
      return { ...command, signature };
    },
    post: (command) => call(token, 'POST', `${API}/remote-control`, command),
  };
}
