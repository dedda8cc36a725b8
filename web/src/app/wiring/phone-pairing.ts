// The phone's one pairing with a computer, shared by the remote page that
// makes it and the header that names the paired computer. It follows the
// account signed in: each keeps its own pairing.
import { useSyncExternalStore } from "react";
import { PhonePairing, indexedDbKeyStore, pairingApi, scopedSessionStore } from "@/features/remote";
import { onStorageScopeChange } from "@/shared/session";

let pairing: PhonePairing | null = null;

export function phonePairing(): PhonePairing {
  if (!pairing) {
    const made = new PhonePairing({ api: pairingApi, keys: indexedDbKeyStore, sessions: scopedSessionStore });
    onStorageScopeChange(() => made.followAccount());
    pairing = made;
  }
  return pairing;
}

/** The name of the computer this phone is paired with; null while it is paired with none. */
export function usePairedMachineName(): string | null {
  const current = phonePairing();
  return useSyncExternalStore(
    (listener) => current.subscribe(listener),
    () => current.session()?.machineName ?? null,
  );
}
