import { beforeAll, describe, expect, it } from "vitest";
import { drawPairingNumbers, secureRandomBelow } from "../pairing-numbers";
import {
  abandonActions,
  createCommandChecker,
  parseRemoteCommand,
  planRemoteCommand,
  signedText,
  type PinnedKeyLookup,
  type RemoteCommand,
  type UnsignedRemoteCommand,
} from "../remote-command";
import { generatePhoneKey, importPinnedKey, signText, verifySignature, type PhoneKey } from "../remote-keys";

const NOW = 1_800_000_000_000;

const base: UnsignedRemoteCommand = {
  id: "cmd-1",
  machineId: "machine-a",
  pairingId: "pair-1",
  seq: 1,
  kind: "stop",
  mode: "dictation",
  audioSource: "phone",
  text: "Patient vu ce jour.",
  sentAt: NOW - 1_000,
};

async function signed(key: PhoneKey, fields: Partial<UnsignedRemoteCommand> = {}, receivedAt = NOW - 500): Promise<RemoteCommand> {
  const command = { ...base, ...fields };
  return { ...command, signature: await signText(key.privateKey, signedText(command)), receivedAt };
}

describe("parseRemoteCommand", () => {
  const wire = { ...base, signature: "c2ln", receivedAt: NOW };
  it("reads a mailbox entry and trims its ids", () => {
    expect(parseRemoteCommand({ ...wire, id: " cmd-1 ", recordId: " r1 " })).toEqual({ ...wire, recordId: "r1" });
  });
  it.each([
    ["another audio source", { audioSource: "computer" }],
    ["an empty id", { id: "  " }],
    ["a text sentAt", { sentAt: "123" }],
    ["no reception stamp", { receivedAt: undefined }],
    ["an unknown kind", { kind: "paste" }],
    ["an unknown mode", { mode: "Dictation" }],
    ["no signature", { signature: "" }],
    ["a fractional sequence number", { seq: 1.5 }],
    ["an empty record id", { recordId: " " }],
    ["a number as text", { text: 3 }],
  ])("drops %s", (_name, change) => {
    expect(parseRemoteCommand({ ...wire, ...change })).toBeNull();
  });
});

describe("checking a command", () => {
  let phone: PhoneKey;
  let stranger: PhoneKey;
  let pinned: CryptoKey;
  beforeAll(async () => {
    phone = await generatePhoneKey();
    stranger = await generatePhoneKey();
    pinned = await importPinnedKey(phone.publicKey);
  });

  function checker(lastSeq = 0) {
    const seqs = new Map([["pair-1", lastSeq]]);
    const pairings: PinnedKeyLookup = {
      keyOf: (id) => (id === "pair-1" ? pinned : null),
      lastSeq: (id) => seqs.get(id) ?? 0,
      setLastSeq: (id, seq) => seqs.set(id, seq),
    };
    return { check: createCommandChecker({ machineId: "machine-a", pairings, verify: verifySignature, now: () => NOW }), seqs };
  }

  it("takes a command signed by the pinned key, once", async () => {
    const { check, seqs } = checker();
    const command = await signed(phone);
    expect(await check(command, NOW)).toBeNull();
    expect(seqs.get("pair-1")).toBe(1);
    expect(await check(command, NOW)).toBe("replayed");
  });

  it.each([
    ["signed by another key", async () => signed(stranger), "bad-signature"],
    ["with its text changed after signing", async () => ({ ...(await signed(phone)), text: "Autre texte" }), "bad-signature"],
    [
      "with its kind changed after signing",
      async () => ({ ...(await signed(phone, { kind: "start" })), kind: "stop" as const }),
      "bad-signature",
    ],
    ["with its sequence raised after signing", async () => ({ ...(await signed(phone)), seq: 9 }), "bad-signature"],
    [
      "with its level changed after signing",
      async () => ({ ...(await signed(phone, { kind: "partial", level: 0.2 })), level: 1 }),
      "bad-signature",
    ],
    ["with a level added after signing", async () => ({ ...(await signed(phone, { kind: "partial" })), level: 1 }), "bad-signature"],
    ["unsigned", async () => ({ ...(await signed(phone)), signature: "AAAA" }), "bad-signature"],
    ["with a signature that is not base64", async () => ({ ...(await signed(phone)), signature: "%%%" }), "bad-signature"],
    ["of a pairing this computer does not know", async () => signed(phone, { pairingId: "pair-2" }), "unknown-pairing"],
    ["for another machine", async () => signed(phone, { machineId: "machine-b" }), "foreign-machine"],
    ["received more than a minute ago", async () => signed(phone, {}, NOW - 60_001), "too-old"],
    [
      "signed more than a minute before this computer's clock, though just received",
      async () => signed(phone, { sentAt: NOW - 60_001 }),
      "clock-skew",
    ],
    ["signed more than a minute ahead of this computer's clock", async () => signed(phone, { sentAt: NOW + 60_001 }), "clock-skew"],
  ] as const)("drops a command %s", async (_name, make, refusal) => {
    const { check } = checker();
    expect(await check(await make(), NOW)).toBe(refusal);
  });

  it("drops a sequence number that is not above the last one taken", async () => {
    const { check } = checker(5);
    expect(await check(await signed(phone, { seq: 5, id: "a" }), NOW)).toBe("stale-sequence");
    expect(await check(await signed(phone, { seq: 4, id: "b" }), NOW)).toBe("stale-sequence");
    expect(await check(await signed(phone, { seq: 6, id: "c" }), NOW)).toBeNull();
  });
});

describe("planRemoteCommand", () => {
  const start = { kind: "start", mode: "dictation", audioSource: "phone" } as const;
  const outOfApp = { mode: "dictation", surface: "out-of-app", audioSource: "phone" } as const;

  it.each([
    ["a start without focus shows the overlay", start, { focused: false, session: null }, ["start-session", "show-overlay"], "out-of-app"],
    ["a start with focus starts in the application", start, { focused: true, session: null }, ["start-session"], "in-app"],
    [
      "a consultation start shows the widget",
      { ...start, mode: "consultation" },
      { focused: true, session: null },
      ["start-session", "show-ambient-widget"],
      "in-app",
    ],
    ["a start while a local dictation runs does nothing", start, { focused: false, session: null, localDictationBusy: true }, [], null],
    ["a partial without a session does nothing", { ...start, kind: "partial", text: "x" }, { focused: false, session: null }, [], null],
    ["a stop without a session does nothing", { ...start, kind: "stop", text: "x" }, { focused: false, session: null }, [], null],
    [
      "a stop out of the application pastes",
      { ...start, kind: "stop", text: "Bonjour" },
      { focused: false, session: outOfApp },
      ["paste", "hide-overlay", "stop-session"],
      null,
    ],
    [
      "a blank stop pastes nothing",
      { ...start, kind: "stop", text: "  " },
      { focused: false, session: outOfApp },
      ["hide-overlay", "stop-session"],
      null,
    ],
    [
      "a stop in the application finishes there",
      { ...start, kind: "stop", text: "a" },
      { focused: false, session: { ...outOfApp, surface: "in-app" } },
      ["finish-in-app", "stop-session"],
      null,
    ],
    [
      "a consultation stop hides the widget",
      { ...start, kind: "stop", mode: "consultation", text: "a" },
      { focused: false, session: { ...outOfApp, mode: "consultation" } },
      ["finish-in-app", "hide-ambient-widget", "stop-session"],
      null,
    ],
    ["a second start during a session changes nothing", start, { focused: false, session: outOfApp }, [], "out-of-app"],
  ] as const)("%s", (_name, command, context, types, surface) => {
    const plan = planRemoteCommand(command, context);
    expect(plan.actions.map((action) => action.type)).toEqual(types);
    expect(plan.session?.surface ?? null).toBe(surface);
  });

  it("ends an abandoned session without pasting", () => {
    expect(abandonActions(outOfApp).map((action) => action.type)).toEqual(["hide-overlay", "stop-session"]);
  });
});

describe("pairing numbers", () => {
  it("draws three distinct numbers from 10 to 99, the shown one among them", () => {
    for (let round = 0; round < 200; round += 1) {
      const { correct, options } = drawPairingNumbers();
      expect(new Set(options).size).toBe(3);
      expect(options).toContain(correct);
      for (const value of options) expect(value >= 10 && value <= 99 && Number.isInteger(value)).toBe(true);
    }
  });

  it("rejects the words that would bias the draw", () => {
    const words = [0xffff_ffff, 7];
    expect(secureRandomBelow(90, (array) => (array[0] = words.shift()!))).toBe(7);
  });
});
