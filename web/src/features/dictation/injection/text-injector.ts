// Delivers dictated text where the user is writing: at the caret of the
// focused application on the desktop, on the clipboard everywhere else.
import { invoke, type InjectTextAnswer } from "@/shared/shell";
import { isDesktopApp } from "@/shared/session";

/** Prefix of the error when the web clipboard refuses the text. */
export const CLIPBOARD_WRITE_FAILED = "CLIPBOARD_WRITE_FAILED";

/** The window a dictated text is for, noted when the dictation stops. */
export interface InjectionTarget {
  window: number;
  /** One of our own windows: nothing is ever typed into it. */
  own: boolean;
}

/** Nothing was sent: the window the text was for lost the focus ("moved"), or one of ours has it ("own"). */
export class InjectionTargetLostError extends Error {
  constructor(readonly reason: "moved" | "own") {
    super(reason === "own" ? "OWN_WINDOW" : "TARGET_CHANGED");
    this.name = "InjectionTargetLostError";
  }
}

/**
 * What became of a delivered text:
 * - "pasted": the focused application took it from the clipboard;
 * - "typed": it was typed as keys;
 * - "left-on-clipboard": Ctrl+V went out but the application did not take the text in time; the text stays on the clipboard;
 * - "unconfirmed": another program (a clipboard manager) took the clipboard over, so the paste could not be seen;
 * - "copied": put on the clipboard, where the user pastes it.
 * `clipboardRestored` is false when the user's previous clipboard is not back.
 */
export interface InjectionReport {
  delivery: InjectTextAnswer["delivery"] | "copied";
  clipboardRestored: boolean;
}

// Typed by the contract: a delivery renamed there fails the build here.
const DELIVERIES: ReadonlySet<string> = new Set<InjectTextAnswer["delivery"]>(["pasted", "typed", "left-on-clipboard", "unconfirmed"]);

/** The host's answer; one it does not give is taken as a paste nobody could confirm. */
function reportOf(answer: unknown): InjectionReport {
  const { delivery, clipboardRestored } = (answer ?? {}) as Partial<Record<keyof InjectionReport, unknown>>;
  if (typeof delivery !== "string" || !DELIVERIES.has(delivery) || typeof clipboardRestored !== "boolean") {
    console.warn("[tolvek] réponse inattendue de inject_text", answer);
    return { delivery: "unconfirmed", clipboardRestored: false };
  }
  return { delivery: delivery as InjectionReport["delivery"], clipboardRestored };
}

const NOTHING_TO_DELIVER: InjectionReport = { delivery: "pasted", clipboardRestored: true };
const COPIED: InjectionReport = { delivery: "copied", clipboardRestored: false };

export interface TextInjector {
  /**
   * Resolves with what became of the text once it has been delivered;
   * rejects with an `Error` otherwise. With a target, the text goes into that
   * window only, else rejects with `InjectionTargetLostError` and sends
   * nothing.
   */
  inject(text: string, target?: InjectionTarget | null): Promise<InjectionReport>;
  accessibilityGranted(): Promise<boolean>;
  /** The window a text would go to now; null when nobody can tell. */
  noteTarget?(): Promise<InjectionTarget | null>;
  /** Leaves the text on the clipboard for the physician to paste; rejects when it could not be put there. */
  copy(text: string): Promise<void>;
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
  async inject(text: string, target?: InjectionTarget | null): Promise<InjectionReport> {
    if (text.length === 0) return NOTHING_TO_DELIVER;
    if (!isDesktopApp()) {
      console.warn("[tolvek] injection indisponible hors de l'application de bureau : le texte est copié à la place");
      await copyToClipboard(text);
      return COPIED;
    }
    try {
      return reportOf(await invoke("inject_text", target ? { text, target: target.window } : { text }));
    } catch (error) {
      const message = messageOf(error);
      if (message.startsWith("TARGET_CHANGED")) throw new InjectionTargetLostError("moved");
      if (message.startsWith("OWN_WINDOW")) throw new InjectionTargetLostError("own");
      throw error instanceof Error ? error : new Error(message);
    }
  }

  copy(text: string): Promise<void> {
    return copyToClipboard(text);
  }

  async noteTarget(): Promise<InjectionTarget | null> {
    if (!isDesktopApp()) return null;
    try {
      const answer = await invoke("injection_target");
      if (!answer || typeof answer.window !== "number") return null;
      return { window: answer.window, own: answer.own === true };
    } catch (error) {
      console.warn("[tolvek] fenêtre cible de la dictée inconnue", error);
      return null;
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
  async inject(text: string): Promise<InjectionReport> {
    if (text.length === 0) return NOTHING_TO_DELIVER;
    await copyToClipboard(text);
    return COPIED;
  }

  copy(text: string): Promise<void> {
    return copyToClipboard(text);
  }

  async accessibilityGranted(): Promise<boolean> {
    return true;
  }
}

export function createTextInjector(): TextInjector {
  return isDesktopApp() ? new DesktopTextInjector() : new ClipboardTextInjector();
}
