// Machines of an account, phone pairing and the remote-control mailbox.
// The backend never learns which of the three pairing numbers the computer
// shows: the computer posts the options, the phone posts one guess, and the
// computer decides. A challenge lives 60 s; a mailbox entry is stamped with
// its reception time, taken by one drain only and dropped after 60 s.
import { HttpError, bodyFields, json, optionalText, type JsonValue, type Route } from "../http.ts";
import { requireUser } from "../identity.ts";
import type { BackendContext } from "../context.ts";
import { areaState } from "./area-state.ts";

const BASE = "/api/v1/voice-recognition";
export const MACHINE_ONLINE_MS = 45_000;
export const CHALLENGE_TTL_MS = 60_000;
export const MAILBOX_TTL_MS = 60_000;

interface Machine {
  id: string;
  name: string;
  os: string;
  version: string;
  lastSeen: number;
}

type PairingResult = "paired" | "wrong" | "refused";

interface Challenge {
  pairingId: string;
  machineId: string;
  machineName: string;
  publicKey: Record<string, string>;
  createdAt: number;
  expiresAt: number;
  options: number[] | null;
  guess: number | null;
  result: PairingResult | null;
}

interface MailboxEntry {
  command: Record<string, unknown>;
  receivedAt: number;
}

interface LogEntry {
  event: "received" | "drained" | "expired";
  userId: string;
  machineId: string;
  id: unknown;
  kind: unknown;
  at: number;
}

const stateOf = areaState(() => ({
  machines: new Map<string, Map<string, Machine>>(),
  challenges: new Map<string, Challenge>(),
  mailbox: new Map<string, MailboxEntry[]>(),
  log: [] as LogEntry[],
}));

const keyOf = (userId: string, machineId: string) => `${userId}\u0000${machineId}`;

function machinesOf(context: BackendContext, userId: string): Map<string, Machine> {
  const all = stateOf(context).machines;
  let machines = all.get(userId);
  if (!machines) {
    machines = new Map();
    all.set(userId, machines);
  }
  return machines;
}

function requiredText(fields: Record<string, unknown>, name: string, max = 200): string {
  const value = optionalText(fields, name)?.trim();
  if (!value || value.length > max) throw new HttpError(400, `Champ ${name} invalide`);
  return value;
}

function publicKeyOf(value: unknown): Record<string, string> {
  const jwk = bodyFields(value);
  if (jwk.kty !== "EC" || jwk.crv !== "P-256" || typeof jwk.x !== "string" || typeof jwk.y !== "string" || jwk.d !== undefined) {
    throw new HttpError(400, "Clé publique invalide (EC P-256)", "INVALID_PUBLIC_KEY");
  }
  return { kty: "EC", crv: "P-256", x: jwk.x, y: jwk.y };
}

/** The live challenge of a machine; an expired one is forgotten here. */
function challengeOf(context: BackendContext, userId: string, machineId: string): Challenge | null {
  const challenges = stateOf(context).challenges;
  const key = keyOf(userId, machineId);
  const challenge = challenges.get(key);
  if (!challenge) return null;
  if (context.now() >= challenge.expiresAt) {
    challenges.delete(key);
    return null;
  }
  return challenge;
}

function pendingChallenge(context: BackendContext, userId: string, machineId: string, pairingId: unknown): Challenge {
  const challenge = challengeOf(context, userId, machineId);
  if (!challenge || challenge.pairingId !== pairingId) throw new HttpError(404, "Aucun appareillage en cours", "NO_CHALLENGE");
  return challenge;
}

const challengeJson = (challenge: Challenge): JsonValue => ({
  pairingId: challenge.pairingId,
  machineId: challenge.machineId,
  machineName: challenge.machineName,
  publicKey: challenge.publicKey,
  expiresAt: challenge.expiresAt,
  options: challenge.options,
  guess: challenge.guess,
  result: challenge.result,
});

function logEntry(
  context: BackendContext,
  event: LogEntry["event"],
  userId: string,
  machineId: string,
  command: Record<string, unknown>,
): void {
  stateOf(context).log.push({ event, userId, machineId, id: command.id ?? null, kind: command.kind ?? null, at: context.now() });
}

export const remoteRoutes: Route[] = [
  {
    method: "PUT",
    pattern: `${BASE}/machines`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const fields = bodyFields(request.body);
      const machine: Machine = {
        id: requiredText(fields, "id"),
        name: requiredText(fields, "name"),
        os: optionalText(fields, "os")?.slice(0, 60) ?? "",
        version: optionalText(fields, "version")?.slice(0, 60) ?? "",
        lastSeen: context.now(),
      };
      machinesOf(context, user.id).set(machine.id, machine);
      return json(200, { ok: true });
    },
  },
  {
    method: "DELETE",
    pattern: `${BASE}/machines/:id`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      machinesOf(context, user.id).delete(request.params.id!);
      return json(204);
    },
  },
  {
    method: "GET",
    pattern: `${BASE}/machines`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const now = context.now();
      const machines = [...machinesOf(context, user.id).values()].map((machine) => ({
        id: machine.id,
        name: machine.name,
        os: machine.os,
        version: machine.version,
        online: now - machine.lastSeen <= MACHINE_ONLINE_MS,
      }));
      return json(200, { machines });
    },
  },
  {
    // The phone asks to pair with a machine and sends the public half of its
    // key. A request still waiting for the computer's decision is never
    // replaced: a second one is refused, so no one can slip their key into a
    // pairing the user is making.
    method: "POST",
    pattern: `${BASE}/pairing-challenges`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const fields = bodyFields(request.body);
      const machineId = requiredText(fields, "machineId");
      const machine = machinesOf(context, user.id).get(machineId);
      if (!machine) throw new HttpError(404, "Machine introuvable", "UNKNOWN_MACHINE");
      const pending = challengeOf(context, user.id, machineId);
      if (pending && pending.result === null)
        throw new HttpError(409, "Un appareillage est déjà en cours avec cette machine", "CHALLENGE_PENDING");
      const now = context.now();
      const challenge: Challenge = {
        pairingId: crypto.randomUUID(),
        machineId,
        machineName: machine.name,
        publicKey: publicKeyOf(fields.publicKey),
        createdAt: now,
        expiresAt: now + CHALLENGE_TTL_MS,
        options: null,
        guess: null,
        result: null,
      };
      stateOf(context).challenges.set(keyOf(user.id, machineId), challenge);
      return json(201, { challenge: challengeJson(challenge) });
    },
  },
  {
    method: "GET",
    pattern: `${BASE}/pairing-challenges/:machineId`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const challenge = challengeOf(context, user.id, request.params.machineId!);
      return json(200, { challenge: challenge ? challengeJson(challenge) : null });
    },
  },
  {
    // The computer: the three numbers, in the order the phone shows them. Which one it displays stays with it.
    method: "POST",
    pattern: `${BASE}/pairing-challenges/:machineId/options`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const fields = bodyFields(request.body);
      const challenge = pendingChallenge(context, user.id, request.params.machineId!, fields.pairingId);
      const options = fields.options;
      const valid =
        Array.isArray(options) &&
        options.length === 3 &&
        new Set(options).size === 3 &&
        options.every((value) => Number.isInteger(value) && (value as number) >= 10 && (value as number) <= 99);
      if (!valid) throw new HttpError(400, "Champ options invalide (trois entiers distincts de 10 à 99)");
      if (challenge.options !== null || challenge.result !== null) throw new HttpError(409, "Nombres déjà proposés", "OPTIONS_SET");
      challenge.options = [...(options as number[])];
      return json(200, { challenge: challengeJson(challenge) });
    },
  },
  {
    // The phone: one guess per challenge.
    method: "POST",
    pattern: `${BASE}/pairing-challenges/:machineId/guess`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const fields = bodyFields(request.body);
      const challenge = pendingChallenge(context, user.id, request.params.machineId!, fields.pairingId);
      if (challenge.options === null || challenge.result !== null) throw new HttpError(409, "Aucun nombre à choisir", "NOT_READY");
      if (challenge.guess !== null) throw new HttpError(409, "Un seul essai par appareillage", "ONE_GUESS");
      if (typeof fields.value !== "number" || !challenge.options.includes(fields.value)) {
        throw new HttpError(400, "Champ value invalide");
      }
      challenge.guess = fields.value;
      return json(200, { challenge: challengeJson(challenge) });
    },
  },
  {
    // The computer's decision: "paired" after a right guess and the user's confirmation, else "wrong" or "refused".
    method: "POST",
    pattern: `${BASE}/pairing-challenges/:machineId/result`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const fields = bodyFields(request.body);
      const challenge = pendingChallenge(context, user.id, request.params.machineId!, fields.pairingId);
      const result = fields.result;
      if (result !== "paired" && result !== "wrong" && result !== "refused") throw new HttpError(400, "Champ result invalide");
      if (challenge.result !== null) throw new HttpError(409, "Appareillage déjà conclu", "DECIDED");
      if (result === "paired" && challenge.guess === null) throw new HttpError(409, "Aucun nombre choisi", "NO_GUESS");
      challenge.result = result;
      return json(200, { challenge: challengeJson(challenge) });
    },
  },
  {
    method: "DELETE",
    pattern: `${BASE}/pairing-challenges/:machineId`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const challenge = challengeOf(context, user.id, request.params.machineId!);
      if (challenge && challenge.result === null) challenge.result = "refused";
      return json(204);
    },
  },
  {
    method: "POST",
    pattern: `${BASE}/remote-control`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const command = bodyFields(request.body);
      const machineId = requiredText(command, "machineId");
      const key = keyOf(user.id, machineId);
      const { mailbox } = stateOf(context);
      const entries = mailbox.get(key) ?? [];
      if (entries.length >= 500) throw new HttpError(429, "Boîte de commandes pleine", "MAILBOX_FULL");
      const { receivedAt: _ignored, ...sent } = command;
      entries.push({ command: sent, receivedAt: context.now() });
      mailbox.set(key, entries);
      logEntry(context, "received", user.id, machineId, sent);
      return json(202, { accepted: true });
    },
  },
  {
    // Takes every pending command at once: two drains never get the same one.
    method: "GET",
    pattern: `${BASE}/remote-control/:machineId`,
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const machineId = request.params.machineId!;
      const key = keyOf(user.id, machineId);
      const { mailbox } = stateOf(context);
      const entries = mailbox.get(key) ?? [];
      mailbox.delete(key);
      const now = context.now();
      const commands: JsonValue[] = [];
      for (const entry of entries) {
        if (now - entry.receivedAt > MAILBOX_TTL_MS) {
          logEntry(context, "expired", user.id, machineId, entry.command);
          continue;
        }
        logEntry(context, "drained", user.id, machineId, entry.command);
        commands.push({ ...entry.command, receivedAt: entry.receivedAt } as JsonValue);
      }
      return json(200, { commands, now });
    },
  },
  {
    method: "GET",
    pattern: "/__dev/remote-control/log",
    handler: (_request, context) => json(200, stateOf(context).log.map((entry) => ({ ...entry })) as JsonValue),
  },
  {
    method: "GET",
    pattern: "/__dev/pairing-challenges",
    handler: (_request, context) => json(200, [...stateOf(context).challenges.values()].map(challengeJson)),
  },
];
