// Addresses opened outside the application, through the host's shell-open
// plugin: web pages in the default browser, mailto in the mail client, tel
// in the telephony application. The host refuses every other scheme with a
// French error, which the returned promise carries.

import { invoke, shellCommand } from "../core";

export async function open(address: string): Promise<void> {
  await invoke(shellCommand("shell", "open"), { path: address });
}
