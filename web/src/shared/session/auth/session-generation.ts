import { readItem, writeItem } from "../storage/web-storage";

// Which sign-in an answer belongs to. A refresh, a workspace connection, a
// profile read or an upload may still be on its way when the account signs
// out or another one signs in; each captures the generation when it starts
// and applies itself only while that generation is the current one.
//
// The windows of the application share one account, one record and one
// protected token store, but each has its own memory. The sign-in shared by
// the windows is named in web storage: a window whose own sign-in is no
// longer that one (the main window switched while the widget kept the
// previous account for its consultation) may go on in its memory, but never
// writes the record or protected storage again.

export const SHARED_SIGN_IN_KEY = "tolvek-session-generation";

export type SessionGeneration = number;

let generation: SessionGeneration = 0;
let sharedSignIn: string | null = readItem(SHARED_SIGN_IN_KEY);

export function currentSessionGeneration(): SessionGeneration {
  return generation;
}

export function isCurrentSessionGeneration(captured: SessionGeneration): boolean {
  return captured === generation;
}

/** This window's sign-in is the one the windows share (always so where web storage cannot be read). */
export function holdsSharedSignIn(): boolean {
  return readItem(SHARED_SIGN_IN_KEY) === sharedSignIn;
}

function newSignInName(): string {
  const random = globalThis.crypto?.randomUUID?.() ?? Math.random().toString(36).slice(2);
  return `${Date.now().toString(36)}-${random}`;
}

/**
 * Starts a new generation: every answer of the previous one is dropped from
 * now on. `shared` also names it for the other windows, which then stop
 * writing what they hold.
 */
export function beginSessionGeneration({ shared }: { shared: boolean }): void {
  generation += 1;
  if (!shared) return;
  writeItem(SHARED_SIGN_IN_KEY, newSignInName());
  sharedSignIn = readItem(SHARED_SIGN_IN_KEY);
}
