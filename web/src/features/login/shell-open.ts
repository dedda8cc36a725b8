import { invoke, shellCommand } from "@/shared/shell";

/** Opens the address in the user's default browser, through the window shell's URL opener. */
export async function openInDefaultBrowser(url: string): Promise<void> {
  await invoke(shellCommand("shell", "open"), { path: url });
}
