// The phones this computer paired with, per account: the public key pinned at
// pairing and the last sequence number taken from each. Only what is listed
// here may drive this computer; a revoked phone is forgotten at once.
import { create } from "zustand";
import { currentStorageScope, getScopedItem, setScopedItem, type StorageScope } from "@/shared/session";
import type { PinnedKeyLookup } from "./remote-command";
import { importPinnedKey, isPublicKeyJwk } from "./remote-keys";

export const PAIRED_PHONES_KEY = "tolvek.paired-phones.v1";

export interface PairedPhone {
  pairingId: string;
  publicKey: JsonWebKey;
  fingerprint: string;
  pairedAt: string;
  lastSeq: number;
}

function readList(scope: StorageScope | null): PairedPhone[] {
  try {
    const parsed: unknown = JSON.parse(getScopedItem(PAIRED_PHONES_KEY, scope) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(
      (entry): entry is PairedPhone =>
        typeof entry === "object" &&
        entry !== null &&
        typeof entry.pairingId === "string" &&
        isPublicKeyJwk(entry.publicKey) &&
        typeof entry.pairedAt === "string" &&
        Number.isSafeInteger(entry.lastSeq),
    );
  } catch {
    return [];
  }
}

interface PairedPhonesState {
  scope: StorageScope | null;
  phones: PairedPhone[];
  keys: Map<string, CryptoKey>;
  /** The keys of `scope` are imported: until then no command can be checked. */
  loaded: boolean;
  /** Reads the list of the account signed in now (at start and at every account change). */
  load(scope: StorageScope | null): Promise<void>;
  pin(phone: Omit<PairedPhone, "lastSeq">): Promise<void>;
  revoke(pairingId: string): void;
  setLastSeq(pairingId: string, seq: number): void;
}

export const pairedPhonesStore = create<PairedPhonesState>()((set, get) => {
  const save = (phones: PairedPhone[]) => setScopedItem(PAIRED_PHONES_KEY, get().scope, JSON.stringify(phones));
  return {
    scope: null,
    phones: [],
    keys: new Map(),
    loaded: false,
    load: async (scope) => {
      const phones = readList(scope);
      set({ scope, phones, keys: new Map(), loaded: false });
      const keys = new Map<string, CryptoKey>();
      for (const phone of phones) {
        try {
          keys.set(phone.pairingId, await importPinnedKey(phone.publicKey));
        } catch {
          // An unreadable key pairs nothing.
        }
      }
      if (get().scope === scope) set({ keys, loaded: true });
    },
    pin: async (phone) => {
      const key = await importPinnedKey(phone.publicKey);
      const phones = [...get().phones.filter((known) => known.pairingId !== phone.pairingId), { ...phone, lastSeq: 0 }];
      save(phones);
      set({ phones, keys: new Map(get().keys).set(phone.pairingId, key) });
    },
    revoke: (pairingId) => {
      const phones = get().phones.filter((known) => known.pairingId !== pairingId);
      const keys = new Map(get().keys);
      keys.delete(pairingId);
      save(phones);
      set({ phones, keys });
    },
    setLastSeq: (pairingId, seq) => {
      const phones = get().phones.map((known) => (known.pairingId === pairingId ? { ...known, lastSeq: seq } : known));
      save(phones);
      set({ phones });
    },
  };
});

export const pinnedKeys: PinnedKeyLookup = {
  keyOf: (pairingId) => pairedPhonesStore.getState().keys.get(pairingId) ?? null,
  lastSeq: (pairingId) =>
    pairedPhonesStore.getState().phones.find((phone) => phone.pairingId === pairingId)?.lastSeq ?? Number.MAX_SAFE_INTEGER,
  setLastSeq: (pairingId, seq) => pairedPhonesStore.getState().setLastSeq(pairingId, seq),
};

export function loadPairedPhonesOfCurrentAccount(): Promise<void> {
  return pairedPhonesStore.getState().load(currentStorageScope());
}
