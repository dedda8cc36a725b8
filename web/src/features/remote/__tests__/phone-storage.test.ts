import { describe, expect, it } from "vitest";
import { generatePhoneKey } from "../remote-keys";
import { indexedDbKeyStore } from "../phone-storage";

describe("the phone's key store", () => {
  it("keeps one key per pairing: pairing another account, or unpairing one, leaves the other's key", async () => {
    const first = await generatePhoneKey();
    const second = await generatePhoneKey();
    await indexedDbKeyStore.save("pair-u1", first.privateKey);
    await indexedDbKeyStore.save("pair-u2", second.privateKey);
    expect(await indexedDbKeyStore.load("pair-u1")).not.toBeNull();
    expect(await indexedDbKeyStore.load("pair-u2")).not.toBeNull();

    await indexedDbKeyStore.forget("pair-u1");
    expect(await indexedDbKeyStore.load("pair-u1")).toBeNull();
    expect(await indexedDbKeyStore.load("pair-u2")).not.toBeNull();
  });
});
