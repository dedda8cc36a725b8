// The backend calls of machines, pairing and the remote-control mailbox.
import { apiFetch } from "@/shared/session";
import { isPublicKeyJwk } from "./remote-keys";

const BASE = "/api/v1/voice-recognition";
const segment = encodeURIComponent;

export interface Machine {
  id: string;
  name: string;
  os: string;
  version: string;
  online: boolean;
}

export type PairingResult = "paired" | "wrong" | "refused";

/** A pairing request as the backend holds it: never which number the computer shows. */
export interface PairingChallenge {
  pairingId: string;
  machineId: string;
  machineName: string;
  publicKey: JsonWebKey;
  expiresAt: number;
  options: number[] | null;
  guess: number | null;
  result: PairingResult | null;
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

export function parseMachines(value: unknown): Machine[] {
  const list = (value as { machines?: unknown } | null)?.machines;
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry): entry is Record<string, unknown> => typeof entry === "object" && entry !== null && text(entry.id) !== "")
    .map((entry) => ({
      id: text(entry.id),
      name: text(entry.name) || "Ordinateur",
      os: text(entry.os),
      version: text(entry.version),
      online: entry.online !== false,
    }));
}

export function parseChallenge(value: unknown): PairingChallenge | null {
  const challenge = (value as { challenge?: unknown } | null)?.challenge;
  if (typeof challenge !== "object" || challenge === null) return null;
  const fields = challenge as Record<string, unknown>;
  if (!text(fields.pairingId) || !text(fields.machineId) || typeof fields.expiresAt !== "number" || !isPublicKeyJwk(fields.publicKey))
    return null;
  const options =
    Array.isArray(fields.options) && fields.options.every((entry) => Number.isInteger(entry)) ? (fields.options as number[]) : null;
  const result = fields.result === "paired" || fields.result === "wrong" || fields.result === "refused" ? fields.result : null;
  return {
    pairingId: text(fields.pairingId),
    machineId: text(fields.machineId),
    machineName: text(fields.machineName),
    publicKey: fields.publicKey,
    expiresAt: fields.expiresAt,
    options,
    guess: typeof fields.guess === "number" ? fields.guess : null,
    result,
  };
}

export const pairingApi = {
  listMachines: async () => parseMachines(await apiFetch(`${BASE}/machines`)),
  putMachine: (machine: Machine) => apiFetch(`${BASE}/machines`, { method: "PUT", body: machine }),
  deleteMachine: (id: string) => apiFetch(`${BASE}/machines/${segment(id)}`, { method: "DELETE" }),
  requestPairing: async (machineId: string, publicKey: JsonWebKey) =>
    parseChallenge(await apiFetch(`${BASE}/pairing-challenges`, { method: "POST", body: { machineId, publicKey } })),
  fetchChallenge: async (machineId: string) => parseChallenge(await apiFetch(`${BASE}/pairing-challenges/${segment(machineId)}`)),
  postOptions: (machineId: string, pairingId: string, options: number[]) =>
    apiFetch(`${BASE}/pairing-challenges/${segment(machineId)}/options`, { method: "POST", body: { pairingId, options } }),
  postGuess: (machineId: string, pairingId: string, value: number) =>
    apiFetch(`${BASE}/pairing-challenges/${segment(machineId)}/guess`, { method: "POST", body: { pairingId, value } }),
  postResult: (machineId: string, pairingId: string, result: PairingResult) =>
    apiFetch(`${BASE}/pairing-challenges/${segment(machineId)}/result`, { method: "POST", body: { pairingId, result } }),
  cancelChallenge: (machineId: string) => apiFetch(`${BASE}/pairing-challenges/${segment(machineId)}`, { method: "DELETE" }),
  postCommand: (command: object) => apiFetch(`${BASE}/remote-control`, { method: "POST", body: command }),
  drainMailbox: async (machineId: string) => {
    const answer = (await apiFetch(`${BASE}/remote-control/${segment(machineId)}`)) as { commands?: unknown; now?: unknown } | null;
    return {
      commands: Array.isArray(answer?.commands) ? answer.commands : [],
      now: typeof answer?.now === "number" ? answer.now : Date.now(),
    };
  },
};

export type PairingApi = typeof pairingApi;
