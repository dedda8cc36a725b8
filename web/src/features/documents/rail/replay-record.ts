// "Rejouer" in the rail: a history record's text put back into the open
// document, filling an empty one or proposed as a rewrite to accept.
import { getActiveDocumentTarget } from "@/features/dictation";
import { canRetryTranscription, type HistoryEntry } from "@/features/history";
import { isDocumentBodyEmpty } from "../text";

export const REPLAY_LABEL = "Rejouer";

export type ReplayOutcome = "fill" | "diffs" | false;

export interface ReplayOptions {
  getEntry: (recordId: string) => Promise<HistoryEntry>;
  /** Re-transcribes the kept audio and answers the record as it is afterwards. */
  retry?: (entry: HistoryEntry) => Promise<HistoryEntry>;
  now?: Date | number;
}

export async function replayRecordIntoDocument(
  recordId: string,
  { getEntry, retry, now = Date.now() }: ReplayOptions,
): Promise<ReplayOutcome> {
  const target = getActiveDocumentTarget();
  if (!target || !recordId) return false;
  let entry: HistoryEntry;
  try {
    entry = await getEntry(recordId);
  } catch (error) {
    console.warn("[tolvek] lecture de l’enregistrement à rejouer KO", error);
    return false;
  }
  // A retry answers whatever the recognizer makes of the audio now: a record
  // that already has its text is replayed as it stands, never re-transcribed.
  const needsText = entry.status === "failed" || (entry.finalText.trim() === "" && entry.rawTranscript.trim() === "");
  if (retry && needsText && canRetryTranscription(entry, now)) {
    try {
      entry = await retry(entry);
    } catch (error) {
      // The text already stored is replayed instead.
      console.warn("[tolvek] relance de la transcription à rejouer KO", error);
    }
  }
  // The page may have moved to another document meanwhile: that one is not the record's.
  if (getActiveDocumentTarget() !== target) return false;
  const text = (entry.finalText.trim() || entry.rawTranscript).trim();
  if (text === "") return false;
  target.setLivePartial(null);
  const current = target.getPlainText();
  if (isDocumentBodyEmpty(null, current)) {
    target.fill(text);
    return "fill";
  }
  if (text === current.trim()) return false;
  target.proposeDiffs([{ anchorBefore: "", oldText: current, newText: text }], REPLAY_LABEL);
  return "diffs";
}
