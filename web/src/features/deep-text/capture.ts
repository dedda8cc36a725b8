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

export type CaptureFailure = "permission-denied" | "unsupported-platform" | "no-content" | "unreadable-field" | "read-failed";

export type CaptureResult = { ok: true; captured: DeepTextCapture } | { ok: false; failure: CaptureFailure };

export const isCaptureExpired = (at: number, now: number, ttl = CAPTURE_TTL_MS) => now - at >= ttl;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A refusal the user must act on, or null for a read that may be retried another way. */
function markedFailure(error: unknown): CaptureFailure | null {
  const message = messageOf(error);
  if (message.includes("ACCESSIBILITY_DENIED")) return "permission-denied";
  if (message.includes("UNSUPPORTED_PLATFORM")) return "unsupported-platform";
  return null;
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
