// What a phone keeps of its pairing: the session (per account, in web
// storage), its last sequence number, and the signing key itself, which only
// IndexedDB can hold as a non-extractable key.
import { currentStorageScope, getScopedItem, removeScopedItem, setScopedItem } from "@/shared/session";
import { REMOTE_PAIRING_KEY, parsePairingSession, type PhoneKeyStore, type PhonePairingSession, type SessionStore } from "./phone-pairing";

const KEY_DB = "tolvek-remote-keys";
const KEY_STORE = "keys";
const SEQ_KEY = "tolvek.remote-seq.v1";

export const scopedSessionStore: SessionStore = {
  read: () => {
    try {
      return parsePairingSession(JSON.parse(getScopedItem(REMOTE_PAIRING_KEY, currentStorageScope()) ?? "null"));
    } catch {
      return null;
    }
  },
  write: (session: PhonePairingSession | null) => {
    const scope = currentStorageScope();
    if (session) setScopedItem(REMOTE_PAIRING_KEY, scope, JSON.stringify(session));
    else removeScopedItem(REMOTE_PAIRING_KEY, scope);
  },
};

export function lastSequence(pairingId: string): number {
  const value = Number(getScopedItem(`${SEQ_KEY}.${pairingId}`, currentStorageScope()));
  return Number.isSafeInteger(value) ? value : 0;
}

export function rememberSequence(pairingId: string, seq: number): void {
  setScopedItem(`${SEQ_KEY}.${pairingId}`, currentStorageScope(), String(seq));
}

function withStore<T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    const opening = globalThis.indexedDB?.open(KEY_DB, 1);
    if (!opening) return reject(new Error("IndexedDB indisponible"));
    opening.onupgradeneeded = () => opening.result.createObjectStore(KEY_STORE);
    opening.onerror = () => reject(opening.error ?? new Error("IndexedDB indisponible"));
    opening.onsuccess = () => {
      const db = opening.result;
      const request = work(db.transaction(KEY_STORE, mode).objectStore(KEY_STORE));
      request.onsuccess = () => {
        db.close();
        resolve(request.result);
      };
      request.onerror = () => {
        db.close();
        reject(request.error ?? new Error("IndexedDB"));
      };
    };
  });
}

// One key per pairing: each account signed in on the phone keeps its own
// pairing, so a save or a forget touches that pairing's key alone.
export const indexedDbKeyStore: PhoneKeyStore = {
  save: async (pairingId, key) => {
    await withStore("readwrite", (store) => store.put(key, pairingId));
  },
  load: async (pairingId) => ((await withStore("readonly", (store) => store.get(pairingId))) as CryptoKey | undefined) ?? null,
  forget: async (pairingId) => {
    await withStore("readwrite", (store) => store.delete(pairingId));
  },
};
