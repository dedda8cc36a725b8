import { beforeAll, describe, expect, it, vi } from "vitest";
import { createPhoneLevelReporter } from "../phone-level";
import { createRemoteSender, type CommandFields } from "../phone-pairing";
import { runRemoteActions, type RemoteActionDeps } from "../remote-actions";
import { createCommandChecker, parseRemoteCommand, planRemoteCommand } from "../remote-command";
import { generatePhoneKey, importPinnedKey, verifySignature, type PhoneKey } from "../remote-keys";

const NOW = 1_800_000_000_000;

describe("the phone's microphone level", () => {
  it("goes out at most every half second, and each partial text carries the latest one", () => {
    let clock = NOW;
    const sent: CommandFields[] = [];
    const reporter = createPhoneLevelReporter(
      async (fields) => void sent.push(fields),
      () => clock,
    );
    const heard: Array<[number, number]> = [
      [0, 0.1],
      [100, 0.2],
      [499, 0.3],
      [500, 0.4],
      [650, 0.5],
      [1_200, 0.6],
    ];
    for (const [at, level] of heard) {
      clock = NOW + at;
      reporter.onLevel(level);
    }
    expect(sent).toEqual([{ level: 0.1 }, { level: 0.4 }, { level: 0.6 }]);
    expect(reporter.level()).toBe(0.6);
  });

  it("keeps reporting after a send fails", async () => {
    let clock = NOW;
    const send = vi.fn(async () => {
      throw new Error("hors ligne");
    });
    const reporter = createPhoneLevelReporter(send, () => clock);
    reporter.onLevel(0.3);
    clock += 600;
    reporter.onLevel(0.7);
    await Promise.resolve();
    expect(send).toHaveBeenCalledTimes(2);
  });

  describe("from the phone to the computer's overlay", () => {
    let phone: PhoneKey;
    let pinned: CryptoKey;
    beforeAll(async () => {
      phone = await generatePhoneKey();
      pinned = await importPinnedKey(phone.publicKey);
    });

    it("arrives as a signed partial that sets the level and leaves the text shown alone", async () => {
      let clock = NOW;
      let lastSeq = 0;
      const posted: unknown[] = [];
      const send = createRemoteSender({
        api: { postCommand: async (command) => void posted.push(command) },
        session: { machineId: "machine-a", machineName: "Poste", pairingId: "pair-1", pairedAt: "" },
        key: phone.privateKey,
        lastSeq: () => lastSeq,
        setLastSeq: (seq) => (lastSeq = seq),
        now: () => clock,
      });
      const reporter = createPhoneLevelReporter(
        (fields) => send("partial", "dictation", fields),
        () => clock,
      );
      reporter.onLevel(0.25);
      clock += 500;
      reporter.onLevel(0.75);
      await vi.waitFor(() => expect(posted).toHaveLength(2));

      const seqs = new Map<string, number>();
      const check = createCommandChecker({
        machineId: "machine-a",
        pairings: { keyOf: () => pinned, lastSeq: (id) => seqs.get(id) ?? 0, setLastSeq: (id, seq) => seqs.set(id, seq) },
        verify: verifySignature,
        now: () => clock,
      });
      const applyPartial = vi.fn();
      const session = { mode: "dictation", surface: "out-of-app", audioSource: "phone" } as const;
      for (const entry of posted) {
        const command = parseRemoteCommand({ ...(entry as object), receivedAt: clock });
        expect(command).not.toBeNull();
        expect(await check(command!, clock)).toBeNull();
        const plan = planRemoteCommand(command!, { focused: false, session });
        await runRemoteActions(plan.actions, { applyPartial } as unknown as RemoteActionDeps, { activityId: "act" });
      }
      expect(applyPartial.mock.calls).toEqual([
        ["", 0.25],
        ["", 0.75],
      ]);
    });
  });
});
