import { describe, expect, it, vi } from "vitest";
import { ApiError } from "@/shared/session";
import { DesktopPairing } from "../desktop-pairing";
import type { Machine, PairingApi, PairingChallenge } from "../pairing-api";
import { PhonePairing, createRemoteSender, parsePairingSession, type PhonePairingSession } from "../phone-pairing";
import { createCommandChecker, parseRemoteCommand, type PinnedKeyLookup } from "../remote-command";
import { generatePhoneKey, importPinnedKey, verifySignature } from "../remote-keys";

const machine: Machine = { id: "machine-a", name: "Ordinateur de Anne", os: "Linux", version: "Tolvek", online: true };

/** The backend's pairing rules, in memory: it never knows which number is shown. */
function fakeBackend(clock: { now: number }) {
  let challenge: PairingChallenge | null = null;
  const live = () => (challenge && clock.now < challenge.expiresAt ? challenge : null);
  const api: PairingApi = {
    listMachines: async () => [machine],
    putMachine: async () => undefined,
    deleteMachine: async () => undefined,
    requestPairing: async (machineId, publicKey) => {
      challenge = {
        pairingId: `p-${clock.now}`,
        machineId,
        machineName: machine.name,
        publicKey,
        expiresAt: clock.now + 60_000,
        options: null,
        guess: null,
        result: null,
      };
      return { ...challenge };
    },
    fetchChallenge: async () => (live() ? { ...live()! } : null),
    postOptions: async (_machineId, _pairingId, options) => {
      challenge!.options = [...options];
    },
    postGuess: async (_machineId, _pairingId, value) => {
      if (!live() || challenge!.guess !== null) throw new Error("409");
      challenge!.guess = value;
    },
    postResult: async (_machineId, _pairingId, result) => {
      challenge!.result = result;
    },
    cancelChallenge: async () => {
      if (challenge) challenge.result = "refused";
    },
    postCommand: async () => undefined,
    drainMailbox: async () => ({ commands: [], now: clock.now }),
  };
  return { api, challenge: () => challenge };
}

/** `keySaved`: the phone's key store answers a save once it settles. */
function setup({ keySaved = Promise.resolve() }: { keySaved?: Promise<unknown> } = {}) {
  const clock = { now: 1_000_000 };
  const backend = fakeBackend(clock);
  const pinned: unknown[] = [];
  const desktop = new DesktopPairing({
    api: backend.api,
    machineId: () => "machine-a",
    pin: async (phone) => void pinned.push(phone),
    draw: () => ({ correct: 42, options: [17, 42, 88] }),
    now: () => clock.now,
  });
  let stored: PhonePairingSession | null = null;
  const savedKeys = new Map<string, CryptoKey>();
  let keySaves = 0;
  const phone = new PhonePairing({
    api: backend.api,
    keys: {
      save: async (id, key) => {
        keySaves += 1;
        await keySaved;
        savedKeys.set(id, key);
      },
      load: async (id) => savedKeys.get(id) ?? null,
      forget: async (id) => void savedKeys.delete(id),
    },
    sessions: { read: () => stored, write: (session) => (stored = session) },
    now: () => clock.now,
  });
  return { clock, backend, desktop, phone, pinned, stored: () => stored, savedKeys, keySaves: () => keySaves };
}

/** The phone's right tap and the computer's confirmation, up to the phone's next look. */
async function tapAndConfirm(phone: PhonePairing, desktop: DesktopPairing) {
  await phone.begin(machine, [machine]);
  await desktop.sync();
  await phone.sync();
  await phone.guess(42);
  await desktop.sync();
  await desktop.confirm();
}

describe("pairing", () => {
  it("pairs after the right tap and the computer's confirmation, and pins the phone's key", async () => {
    const { backend, desktop, phone, pinned, stored, savedKeys } = setup();
    expect(await phone.begin(machine, [machine])).toBe("ready");
    await desktop.sync();
    expect(desktop.current()).toMatchObject({ correct: 42, phase: "showing" });
    expect(backend.challenge()).not.toHaveProperty("correct");
    await phone.sync();
    expect(phone.challenge()?.options).toEqual([17, 42, 88]);
    await phone.guess(42);
    await desktop.sync();
    expect(desktop.current()?.phase).toBe("confirm");
    // The user compares the two codes: the same key on both screens.
    expect(phone.challenge()?.fingerprint).toMatch(/^[0-9A-F]{2}( [0-9A-F]{2}){3}$/);
    expect(desktop.current()?.fingerprint).toBe(phone.challenge()?.fingerprint);
    await phone.sync();
    expect(phone.session()).toBeNull();
    await desktop.confirm();
    expect(pinned).toEqual([
      expect.objectContaining({ pairingId: backend.challenge()!.pairingId, publicKey: backend.challenge()!.publicKey }),
    ]);
    await phone.sync();
    expect(phone.lastOutcome()).toBe("paired");
    expect(stored()).toMatchObject({ machineId: "machine-a", machineName: machine.name });
    const key = savedKeys.get(stored()!.pairingId)!;
    expect(key.extractable).toBe(false);
    expect(desktop.current()).toBeNull();
  });

  it("a new pairing of the account drops its earlier key, and an unpair only its own", async () => {
    const { clock, desktop, phone, stored, savedKeys } = setup();
    const pair = async () => {
      clock.now += 1000;
      await tapAndConfirm(phone, desktop);
      await phone.sync();
      return stored()!.pairingId;
    };
    const first = await pair();
    // Another account's pairing, kept under its own id.
    savedKeys.set("pair-other-account", (await generatePhoneKey()).privateKey);
    const second = await pair();
    expect(second).not.toBe(first);
    expect([...savedKeys.keys()].sort()).toEqual([second, "pair-other-account"].sort());
    await phone.unpair();
    expect([...savedKeys.keys()]).toEqual(["pair-other-account"]);
  });

  it("closes the challenge at a wrong tap and takes only one tap", async () => {
    const { backend, desktop, phone, pinned } = setup();
    await phone.begin(machine, [machine]);
    await desktop.sync();
    await phone.sync();
    await phone.guess(17);
    await phone.guess(42);
    expect(backend.challenge()!.guess).toBe(17);
    await desktop.sync();
    expect(desktop.current()).toBeNull();
    await phone.sync();
    expect(phone.lastOutcome()).toBe("wrong");
    expect(pinned).toEqual([]);
    await desktop.sync();
    expect(desktop.current()).toBeNull();
  });

  it("expires after 60 s, and a refusal on the computer reaches the phone", async () => {
    const first = setup();
    await first.phone.begin(machine, [machine]);
    await first.desktop.sync();
    first.clock.now += 60_000;
    expect(first.desktop.current()).toBeNull();
    await first.phone.sync();
    expect(first.phone.lastOutcome()).toBe("expired");

    const second = setup();
    await second.phone.begin(machine, [machine]);
    await second.desktop.sync();
    await second.desktop.refuse();
    await second.phone.sync();
    expect(second.phone.lastOutcome()).toBe("refused");
  });

  it("never shows numbers it did not draw itself", async () => {
    const { backend, desktop, phone } = setup();
    await phone.begin(machine, [machine]);
    backend.challenge()!.options = [11, 12, 13];
    await desktop.sync();
    expect(desktop.current()).toBeNull();
  });

  it("says so when another pairing with that machine is in progress", async () => {
    const { backend, phone } = setup();
    backend.api.requestPairing = async () => {
      throw new ApiError(409, "Un appareillage est déjà en cours avec cette machine");
    };
    expect(await phone.begin(machine, [machine])).toBe("busy");
    expect(phone.challenge()).toBeNull();
  });

  it("refuses an unknown machine", async () => {
    const { phone } = setup();
    expect(await phone.begin({ id: "other" }, [machine])).toBe("unknown-machine");
  });

  it("an account change while the computer confirms: the pairing is dropped, never kept for the account that came", async () => {
    let keySaved!: () => void;
    const { desktop, phone, stored, keySaves } = setup({ keySaved: new Promise<void>((resolve) => (keySaved = resolve)) });
    await tapAndConfirm(phone, desktop);
    // The computer's confirmation is in; the key is being saved when the account changes.
    const confirming = phone.sync();
    await vi.waitFor(() => expect(keySaves()).toBe(1));
    phone.followAccount();
    keySaved();
    await confirming;
    expect(stored()).toBeNull();
    expect(phone.session()).toBeNull();
    expect(phone.challenge()).toBeNull();
    expect(phone.lastOutcome()).toBeNull();
  });

  it("reads a stored pairing only with a machine name", () => {
    expect(parsePairingSession({ machineId: "m", pairingId: "p", machineName: "" })).toBeNull();
    expect(parsePairingSession({ machineId: "m", pairingId: "p", machineName: "Poste", pairedAt: 3 })?.pairedAt).toEqual(
      expect.any(String),
    );
  });
});

describe("signed commands from the phone", () => {
  it("are taken by the computer that pinned the key, in order, with growing sequence numbers", async () => {
    const key = await generatePhoneKey();
    const posted: Record<string, unknown>[] = [];
    let last = 0;
    const session = { machineId: "machine-a", machineName: "Poste", pairingId: "pair-1", pairedAt: "" };
    const send = createRemoteSender({
      api: { postCommand: async (command) => void posted.push(command as Record<string, unknown>) },
      session,
      key: key.privateKey,
      lastSeq: () => last,
      setLastSeq: (seq) => (last = seq),
      now: () => 5,
    });
    await send("start", "dictation");
    await send("stop", "dictation", { text: "Bonjour", recordId: "r1" });
    expect(posted.map((command) => command.seq)).toEqual([5, 6]);

    const pinnedKey = await importPinnedKey(key.publicKey);
    let seq = 0;
    const pairings: PinnedKeyLookup = { keyOf: () => pinnedKey, lastSeq: () => seq, setLastSeq: (_id, value) => (seq = value) };
    const check = createCommandChecker({ machineId: "machine-a", pairings, verify: verifySignature, now: () => 20 });
    for (const command of posted) expect(await check(parseRemoteCommand({ ...command, receivedAt: 10 })!, 20)).toBeNull();
  });

  it("posts one command at a time, in the order of its number, past a post that fails", async () => {
    const key = await generatePhoneKey();
    const posted: number[] = [];
    const held: Array<() => void> = [];
    let last = 0;
    const send = createRemoteSender({
      api: {
        postCommand: (command) =>
          new Promise<void>((resolve, reject) => {
            const { seq } = command as { seq: number };
            posted.push(seq);
            held.push(seq === 2 ? () => reject(new Error("503")) : resolve);
          }),
      },
      session: { machineId: "machine-a", machineName: "Poste", pairingId: "pair-1", pairedAt: "" },
      key: key.privateKey,
      lastSeq: () => last,
      setLastSeq: (seq) => (last = seq),
      now: () => 0,
    });
    const sends = [send("start", "dictation"), send("partial", "dictation", { level: 0.4 }), send("stop", "dictation")];
    for (const expected of [[1], [1, 2], [1, 2, 3]]) {
      await vi.waitFor(() => expect(posted).toEqual(expected));
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(posted).toEqual(expected);
      held.shift()!();
    }
    const outcomes = await Promise.allSettled(sends);
    expect(outcomes.map((outcome) => outcome.status)).toEqual(["fulfilled", "rejected", "fulfilled"]);
  });

  it("keeps the key out of reach of the page", async () => {
    const key = await generatePhoneKey();
    await expect(crypto.subtle.exportKey("jwk", key.privateKey)).rejects.toThrow();
    expect(key.publicKey).not.toHaveProperty("d");
  });
});
