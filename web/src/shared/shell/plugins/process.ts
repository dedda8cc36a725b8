// The application's process, through the host's process plugin. Only the
// restart is offered: no page may end the application.

import { invoke, shellCommand } from "../core";

// Starts the application again; the promise may never settle, since the
// page goes away with the process.
export async function relaunch(): Promise<void> {
  await invoke(shellCommand("process", "restart"));
}
