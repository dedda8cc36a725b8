// Window events between the host and the pages. `emit` reaches every window,
// `emitTo` one window by label; both go through the host, so they arrive in
// the order they were sent.

import type { HostEventName, HostEvents } from "./contract";
import { bridge, invoke, NO_BRIDGE_ERROR, shellCommand, type BridgeEvent, type UnlistenFn } from "./core";

export type { BridgeEvent as Event, UnlistenFn };
export type EventCallback<T> = (event: BridgeEvent<T>) => void;

// An event the host sends carries the payload the bridge contract declares
// for it; the pages' own events carry what their sender gives.
export function listen<E extends HostEventName>(event: E, handler: EventCallback<HostEvents[E]>): Promise<UnlistenFn>;
export function listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const host = bridge();
  if (!host) throw NO_BRIDGE_ERROR;
  return host.listen(event, handler as EventCallback<unknown>);
}

export async function once<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  let unlisten: UnlistenFn | undefined;
  let done = false;
  // Declared before listen() runs: an event delivered before listen() answers
  // finds "not yet" here, where a const would not exist yet.
  // eslint-disable-next-line prefer-const -- see above
  unlisten = await listen<T>(event, (e) => {
    if (done) return;
    done = true;
    unlisten?.();
    handler(e);
  });
  return () => {
    done = true;
    unlisten?.();
  };
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke(shellCommand("event", "emit"), { event, payload: payload ?? null });
}

export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke(shellCommand("event", "emit_to"), { target, event, payload: payload ?? null });
}
