// The text a voice edit works on: read around the caret of the focused field,
// else the selection. A capture is good for two minutes.
import { truncatePreview } from "@/shared/lib";
import { readCaretWindow, readSelectionClipboard } from "./native";

export const CAPTURE_TTL_MS = 120_000;

export interface DeepTextCapture {
  context: { window: string; caret?: number };
  mode: string;
  preview: string;
}

export type CaptureFailure = "unsupported-platform" | "no-content" | "unreadable-field" | "read-failed";

export type CaptureResult = { ok: true; captured: DeepTextCapture } | { ok: false; failure: CaptureFailure };

export const isCaptureExpired = (at: number, now: number, ttl = CAPTURE_TTL_MS) => now - at >= ttl;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A read the page itself refused (no host outside the desktop), or null for one that may be retried another way. */
function markedFailure(error: unknown): CaptureFailure | null {
  return messageOf(error).includes("UNSUPPORTED_PLATFORM") ? "unsupported-platform" : null;
}

async function fromSelection(failure: CaptureFailure): Promise<CaptureResult> {
  try {
    const selection = await readSelectionClipboard();
    const text = selection.selectionText;
    if (!selection.hasSelection || text === null || text.trim() === "") return { ok: false, failure };
    return { ok: true, captured: { context: { window: text }, mode: selection.mode, preview: truncatePreview(text) } };
  } catch (error) {
    return { ok: false, failure: markedFailure(error) ?? "read-failed" };
  }
}

export async function captureDeepTextContext(): Promise<CaptureResult> {
  try {
    const read = await readCaretWindow();
    const text = read.windowText ?? "";
    if (text.trim() === "") return fromSelection("no-content");
    return {
      ok: true,
      captured: { context: { window: text, caret: read.caretOffset }, mode: read.mode, preview: truncatePreview(text) },
    };
  } catch (error) {
    const marked = markedFailure(error);
    return marked ? { ok: false, failure: marked } : fromSelection("unreadable-field");
  }
}
