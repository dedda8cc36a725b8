// The autostart plugin: the session's autostart entry, which starts the
// application with no arguments.

import { invoke, shellCommand } from "../core";

export async function enable(): Promise<void> {
  await invoke(shellCommand("autostart", "enable"));
}

export async function disable(): Promise<void> {
  await invoke(shellCommand("autostart", "disable"));
}

export function isEnabled(): Promise<boolean> {
  return invoke<boolean>(shellCommand("autostart", "is_enabled"));
}
