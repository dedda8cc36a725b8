// What someone holding only the account's access token (a stolen token, any
// browser signed in to the account) can try against a computer and its paired
// phones, and what each attempt gets: nothing.
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { RoomClient, RoomConnectOptions } from "@/features/remote";

const FIELD_TEXT = "Patiente Mme Durand, née le 3 mars 1961 : suivi du diabète.";

class FakeRoomClient implements RoomClient {
  static last: FakeRoomClient | null = null;
  options: RoomConnectOptions | null = null;
  relayed: Record<string, unknown>[] = [];
  constructor() {
    FakeRoomClient.last = this;
  }
  async connect(_callbacks: unknown, options: RoomConnectOptions) {
    this.options = options;
  }
  sendRelay(message: Record<string, unknown>) {
    this.relayed.push(message);
  }
  disconnect() {}
}

vi.mock("@/features/recognition", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/features/recognition")>()),
  VoiceRecognitionClient: FakeRoomClient,
}));
vi.mock("@/features/deep-text", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/features/deep-text")>()),
  readCaretWindow: async () => ({
    windowText: FIELD_TEXT,
    caretOffset: 12,
    fieldLen: FIELD_TEXT.length,
    mode: "atspi",
    target: "app:Dossier patient",
  }),
}));

const remote = await import("@/features/remote");
const { authStore, setScopedItem } = await import("@/shared/session");
const { accountRoom, caretRelay, hostCaretChannel, phoneCaretChannel } = await import("../device-sync");
const { DesktopPairing, PAIRING_KEY_CHANGED_NOTICE, PAIRING_OPTIONS_CHANGED_NOTICE, PAIRING_REPLACED_NOTICE } = remote;
type PairingChallenge = import("@/features/remote").PairingChallenge;

const MACHINE = "machine-a";
const NOW = 1_800_000_000_000;
let phone: Awaited<ReturnType<typeof remote.generatePhoneKey>>;
let stranger: Awaited<ReturnType<typeof remote.generatePhoneKey>>;

beforeAll(async () => {
  phone = await remote.generatePhoneKey();
  stranger = await remote.generatePhoneKey();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));
/** The computer makes its challenge key first: on a loaded machine that takes a while. */
const challengeSentTo = (client: FakeRoomClient) =>
  vi.waitFor(() => {
    const challenge = client.relayed.find((message) => message.kind === "caret_challenge");
    expect(challenge).toBeDefined();
    return challenge!;
  });

/** This computer in its room, with a phone paired earlier and a "mobile" in the room. */
async function computerInRoom() {
  (globalThis as Record<string, unknown>).__TOLVEK_BRIDGE__ = {};
  localStorage.setItem("tolvek_device_instance_id", MACHINE);
  authStore.setState({ isAuthenticated: true, user: { professionalId: "pro-1" } as never });
  remote.pairedPhonesStore.setState({ phones: [], keys: new Map(), loaded: false });
  await remote.pairedPhonesStore.getState().pin({ pairingId: "pair-1", publicKey: phone.publicKey, fingerprint: "AA", pairedAt: "" });
  FakeRoomClient.last = null;
  accountRoom.start();
  const client = await vi.waitFor(() => {
    expect(FakeRoomClient.last?.options).toBeTruthy();
    return FakeRoomClient.last!;
  });
  client.options!.onReady();
  client.options!.onPeerPresence({ type: "peer_connected", role: "mobile", device: "mobile" });
  caretRelay.update(true);
  const fromPhone = (payload: Record<string, unknown>) => client.options!.onPeerEvent({ fromRole: "mobile", payload });
  return { client, fromPhone };
}

afterEach(() => {
  caretRelay.reset();
  hostCaretChannel.forget();
  phoneCaretChannel.forget();
  accountRoom.leave();
  delete (globalThis as Record<string, unknown>).__TOLVEK_BRIDGE__;
});

function pairingBackend() {
  let challenge: PairingChallenge | null = null;
  const results: Array<[string, string]> = [];
  const posted: Array<[string, number[]]> = [];
  const api = {
    fetchChallenge: async () => (challenge ? { ...challenge, options: challenge.options ? [...challenge.options] : null } : null),
    postOptions: async (_machineId: string, pairingId: string, options: number[]) => {
      posted.push([pairingId, options]);
      if (challenge?.pairingId === pairingId) challenge.options = [...options];
    },
    postResult: async (_machineId: string, pairingId: string, result: string) => {
      results.push([pairingId, result]);
      if (challenge?.pairingId === pairingId) challenge.result = result as never;
    },
    cancelChallenge: async () => undefined,
  };
  const request = (pairingId: string, publicKey: JsonWebKey) => {
    challenge = {
      pairingId,
      machineId: MACHINE,
      machineName: "Poste",
      publicKey,
      expiresAt: NOW + 60_000,
      options: null,
      guess: null,
      result: null,
    };
  };
  const pinned: unknown[] = [];
  const desktop = new DesktopPairing({
    api,
    machineId: () => MACHINE,
    pin: async (entry) => void pinned.push(entry),
    draw: () => ({ correct: 42, options: [17, 42, 88] }),
    now: () => NOW,
  });
  return { desktop, request, challenge: () => challenge!, results, posted, pinned };
}

/** A computer's mailbox consumer as the wiring makes it, over the account's pinned phones. */
function consumerOver(batches: unknown[][], failing: Set<string> = new Set()) {
  const ran: string[][] = [];
  const refused: Array<[string, string]> = [];
  const consumer = new remote.RemoteConsumer({
    ready: () => remote.pairedPhonesStore.getState().loaded,
    drain: async () => ({ commands: batches.shift() ?? [], now: NOW }),
    check: remote.createCommandChecker({ machineId: MACHINE, pairings: remote.pinnedKeys, verify: remote.verifySignature, now: () => NOW }),
    focused: () => false,
    localDictationBusy: () => false,
    run: async (actions, state) => {
      ran.push(actions.map((action) => action.type));
      if (actions.some((action) => failing.has(action.type))) throw new Error("action en échec");
      return state;
    },
    setTimer: () => null,
    clearTimer: () => undefined,
    onRefused: (command, refusal) => void refused.push([command.kind, refusal]),
  });
  return { consumer, ran, refused };
}

let seq = 0;
async function signedCommand(kind: "start" | "partial" | "stop", fields: Record<string, unknown> = {}) {
  seq += 1;
  const command = {
    id: `cmd-${seq}`,
    machineId: MACHINE,
    pairingId: "pair-1",
    seq,
    kind,
    mode: "dictation" as const,
    audioSource: "phone" as const,
    sentAt: NOW - 500,
    ...fields,
  };
  return { ...command, signature: await remote.signText(phone.privateKey, remote.signedText(command)), receivedAt: NOW - 200 };
}

describe("someone with the account's token only", () => {
  it.each([
    [
      "joins the room as a phone and asks for the caret: it gets no caret text, not even with a proof signed by its own key",
      async () => {
        const { client, fromPhone } = await computerInRoom();
        fromPhone({ kind: "caret_request" });
        const challenge = await challengeSentTo(client);
        const forged = { machineId: MACHINE, pairingId: "pair-1", nonce: challenge.nonce as string, phoneKey: stranger.publicKey };
        fromPhone({
          kind: "caret_proof",
          ...forged,
          signature: await remote.signText(stranger.privateKey, remote.proofText(forged, challenge.hostKey as JsonWebKey)),
        });
        await caretRelay.poll();
        fromPhone({ kind: "caret_request" });
        await settle();
        expect(JSON.stringify(client.relayed)).not.toContain("Durand");
        expect(client.relayed.filter((message) => message.kind === "caret_context" || message.kind === "caret_sealed")).toEqual([]);
      },
    ],
    [
      "posts again, a day later, a command the phone signed: nothing is run",
      async () => {
        remote.pairedPhonesStore.setState({ phones: [], keys: new Map(), loaded: false });
        await remote.pairedPhonesStore.getState().pin({ pairingId: "pair-1", publicKey: phone.publicKey, fingerprint: "AA", pairedAt: "" });
        remote.pairedPhonesStore.setState({ loaded: true });
        // The backend stamps it as just received; only the signed time tells its age.
        const held = { ...(await signedCommand("stop", { text: "Texte d’hier", sentAt: NOW - 86_400_000 })), receivedAt: NOW - 100 };
        const { consumer, ran, refused } = consumerOver([[await signedCommand("start"), held]]);
        await consumer.drain();
        expect(ran).toEqual([["start-session", "show-overlay"]]);
        expect(refused).toEqual([["stop", "clock-skew"]]);
      },
    ],
    [
      "swaps the phone's key when the tap arrives: nothing is pinned, and the computer says why",
      async () => {
        const backend = pairingBackend();
        backend.request("pair-1", phone.publicKey);
        await backend.desktop.sync();
        const shown = backend.desktop.current()!;
        Object.assign(backend.challenge(), { guess: 42, publicKey: stranger.publicKey });
        await backend.desktop.sync();
        await backend.desktop.confirm();
        expect(backend.pinned).toEqual([]);
        expect(backend.desktop.current()).toMatchObject({
          phase: "aborted",
          notice: PAIRING_KEY_CHANGED_NOTICE,
          fingerprint: shown.fingerprint,
        });
        expect(backend.results).toEqual([["pair-1", "refused"]]);
      },
    ],
    [
      "replaces a pairing in progress with its own request: no new numbers, both refused, and shown",
      async () => {
        const backend = pairingBackend();
        backend.request("pair-1", phone.publicKey);
        await backend.desktop.sync();
        backend.request("pair-2", stranger.publicKey);
        await backend.desktop.sync();
        await backend.desktop.sync();
        expect(backend.posted.map(([pairingId]) => pairingId)).toEqual(["pair-1"]);
        expect(backend.desktop.current()).toMatchObject({ phase: "aborted", notice: PAIRING_REPLACED_NOTICE });
        expect(backend.results).toEqual([["pair-2", "refused"]]);
      },
    ],
    [
      "changes the numbers offered to the phone: the tap is not taken",
      async () => {
        const backend = pairingBackend();
        backend.request("pair-1", phone.publicKey);
        await backend.desktop.sync();
        Object.assign(backend.challenge(), { options: [41, 42, 43], guess: 42 });
        await backend.desktop.sync();
        await backend.desktop.confirm();
        expect(backend.pinned).toEqual([]);
        expect(backend.desktop.current()).toMatchObject({ phase: "aborted", notice: PAIRING_OPTIONS_CHANGED_NOTICE });
      },
    ],
  ] as const)("%s", async (_name, attempt) => {
    await attempt();
  });
});

describe("no command of the paired phone is dropped unseen", () => {
  it.each([
    [
      "an action that fails in the middle of a batch: the rest is still run, and the phone told",
      async () => {
        remote.pairedPhonesStore.setState({ loaded: true });
        const { consumer, ran, refused } = consumerOver(
          [
            [
              await signedCommand("start"),
              await signedCommand("partial", { text: "Tension" }),
              await signedCommand("stop", { text: "Tension normale." }),
            ],
          ],
          new Set(["apply-partial"]),
        );
        await consumer.drain();
        expect(ran).toEqual([["start-session", "show-overlay"], ["apply-partial"], ["paste", "hide-overlay", "stop-session"]]);
        expect(refused).toEqual([["partial", "failed"]]);
      },
    ],
    [
      "commands waiting in the mailbox while the pinned keys are still loading: run once they are",
      async () => {
        setScopedItem(
          "tolvek.paired-phones.v1",
          "u:anne",
          JSON.stringify([{ pairingId: "pair-1", publicKey: phone.publicKey, fingerprint: "AA", pairedAt: "", lastSeq: 0 }]),
        );
        remote.pairedPhonesStore.setState({ phones: [], keys: new Map(), loaded: false });
        const { consumer, ran, refused } = consumerOver([
          [await signedCommand("start"), await signedCommand("stop", { text: "Bonjour." })],
        ]);
        const loading = remote.pairedPhonesStore.getState().load("u:anne");
        await consumer.drain();
        await loading;
        await consumer.drain();
        expect(refused).toEqual([]);
        expect(ran).toEqual([
          ["start-session", "show-overlay"],
          ["paste", "hide-overlay", "stop-session"],
        ]);
      },
    ],
  ] as const)("%s", async (_name, scenario) => {
    await scenario();
  });
});

describe("the caret of the paired phone", () => {
  it("goes to the phone that proved it holds the pinned key, sealed: the room sees no text", async () => {
    const { client, fromPhone } = await computerInRoom();
    const phoneSide = new remote.PhoneCaretChannel({
      session: () => ({ machineId: MACHINE, pairingId: "pair-1" }),
      signingKey: async () => phone.privateKey,
      sign: remote.signText,
      send: (message) => fromPhone(message as unknown as Record<string, unknown>),
    });
    fromPhone({ kind: "caret_request" });
    const challenge = remote.parseRelayMessage(await challengeSentTo(client));
    expect(challenge?.kind).toBe("caret_challenge");
    await phoneSide.answer(challenge as Extract<typeof challenge, { kind: "caret_challenge" }>);
    await settle();
    await vi.waitFor(() => expect(client.relayed.some((message) => message.kind === "caret_sealed")).toBe(true));
    expect(JSON.stringify(client.relayed)).not.toContain("Durand");
    const sealed = client.relayed.find((message) => message.kind === "caret_sealed")!;
    const opened = await phoneSide.open(remote.parseRelayMessage(sealed) as never);
    expect(opened).toMatchObject({ detected: true, preview: FIELD_TEXT, app: "Dossier patient" });

    // The phone leaves: what it proved is forgotten, and nothing more is sealed to it.
    client.options!.onPeerPresence({ type: "peer_disconnected", role: "mobile", device: "mobile" });
    expect(hostCaretChannel.provenPairing()).toBeNull();
  });
});
