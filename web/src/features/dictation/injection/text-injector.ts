// Delivers dictated text where the user is writing: at the caret of the
// focused application on the desktop, on the clipboard everywhere else.
import { invoke } from "@/shared/shell";
import { isDesktopApp } from "@/shared/session";

/** Prefix of the error when the web clipboard refuses the text. */
export const CLIPBOARD_WRITE_FAILED = "CLIPBOARD_WRITE_FAILED";

export interface TextInjector {
  /** Resolves once the text has been delivered; rejects with an `Error` otherwise. */
  inject(text: string): Promise<void>;
  accessibilityGranted(): Promise<boolean>;
}

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// A copy that did not happen must not look like a delivered dictation: the
// physician would paste nothing, or an older text, believing it was there.
async function copyToClipboard(text: string): Promise<void> {
  try {
    const clipboard = globalThis.navigator?.clipboard;
    if (typeof clipboard?.writeText !== "function") throw new Error("presse-papier du navigateur absent");
    await clipboard.writeText(text);
  } catch (error) {
    console.warn("[tolvek] copie presse-papier indisponible", error);
    throw new Error(`${CLIPBOARD_WRITE_FAILED}: ${messageOf(error)}`, { cause: error });
  }
}

export class DesktopTextInjector implements TextInjector {
  async inject(text: string): Promise<void> {
    if (text.length === 0) return;
    if (!isDesktopApp()) {
      console.warn("[tolvek] injection indisponible hors de l'application de bureau : le texte est copié à la place");
      await copyToClipboard(text);
      return;
    }
    try {
      await invoke("inject_text", { text });
    } catch (error) {
      throw error instanceof Error ? error : new Error(messageOf(error));
    }
  }

  async accessibilityGranted(): Promise<boolean> {
    if (!isDesktopApp()) return true;
    try {
      return (await invoke("accessibility_permission_granted")) !== false;
    } catch {
      // Asking must never stop a dictation: an unanswered question counts as granted.
      return true;
    }
  }
}

export class ClipboardTextInjector implements TextInjector {
  async inject(text: string): Promise<void> {
    if (text.length === 0) return;
    await copyToClipboard(text);
  }

  async accessibilityGranted(): Promise<boolean> {
    return true;
  }
}

export function createTextInjector(): TextInjector {
  return isDesktopApp() ? new DesktopTextInjector() : new ClipboardTextInjector();
}
