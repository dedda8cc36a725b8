// System-wide shortcuts through the host's global-shortcut plugin.
//
//   await register("Control+Shift+Space", (e) => { if (e.state === "Pressed") toggle(); });
//   await register(["CmdOrCtrl+Enter", "CmdOrCtrl+."], onKey);
//   await unregister("Control+Shift+Space");
//
// Each register call gets an event channel of its own, aimed at this window;
// the handler receives the accelerator as it was registered, the
// registration's number and "Pressed" or "Released". A call fails with the
// host's French text (an invalid accelerator, a combination another
// application holds) and then registers none of its accelerators.

import { bridge, invoke, NO_BRIDGE_ERROR, shellCommand, type UnlistenFn } from "../core";

export type ShortcutState = "Pressed" | "Released";

export interface ShortcutEvent {
  shortcut: string;
  id: number;
  state: ShortcutState;
}

export type ShortcutHandler = (event: ShortcutEvent) => void;

interface Channel {
  unlisten: UnlistenFn;
  live: Set<string>;
}

// Accelerator text → the channel that delivers it, for this page.
const channels = new Map<string, Channel>();
const pageToken = Math.random().toString(36).slice(2, 10);
let nextChannel = 1;

function asList(shortcuts: string | string[]): string[] {
  return Array.isArray(shortcuts) ? shortcuts : [shortcuts];
}

function release(shortcut: string): void {
  const channel = channels.get(shortcut);
  if (!channel) return;
  channels.delete(shortcut);
  channel.live.delete(shortcut);
  if (channel.live.size === 0) channel.unlisten();
}

export async function register(shortcuts: string | string[], handler: ShortcutHandler): Promise<void> {
  const list = asList(shortcuts);
  const host = bridge();
  if (!host) throw NO_BRIDGE_ERROR;
  const event = `global-shortcut/${pageToken}/${nextChannel++}`;
  // Listening first: a press right after the grab is not lost.
  const channel: Channel = {
    unlisten: host.listen(event, (e) => handler(e.payload as ShortcutEvent)),
    live: new Set(list),
  };
  try {
    await invoke(shellCommand("global-shortcut", "register"), { shortcuts: list, event });
  } catch (error) {
    channel.unlisten();
    throw error;
  }
  for (const shortcut of list) {
    release(shortcut);
    channels.set(shortcut, channel);
  }
}

export async function unregister(shortcuts: string | string[]): Promise<void> {
  const list = asList(shortcuts);
  await invoke(shellCommand("global-shortcut", "unregister"), { shortcuts: list });
  for (const shortcut of list) release(shortcut);
}

export async function isRegistered(shortcut: string): Promise<boolean> {
  return invoke<boolean>(shellCommand("global-shortcut", "is_registered"), { shortcut });
}
