// After the transcript: the assistant's restructuring, the final text written
// into the history record, and the archive document of a dictation made in
// another application.
import { rememberHistoryLink, type HistoryApi } from "@/features/history";
import { isApiError } from "@/shared/session";
import { AssistantService } from "../ai/assistant-service";
import { plainTextToHtml, withTimeout, type EditInput } from "@/shared/lib";
import { classifyAiFailure, isNetworkFailure } from "../ai/failures";
import { isAssistantOutputRejected } from "../ai/guard";
import type { DictationWarning } from "../ai/warnings";
import { formatAssistantModification } from "../edits/assistant-modification";
import type { DictationMode, RecordMode } from "@/shared/model";
import { dictationSessionStore } from "../stores/dictation-session-store";
import { dictationStatusStore } from "./status-store";

export const PERSIST_RETRY_DELAYS_MS = [300, 900] as const;
const PERSIST_ATTEMPTS = PERSIST_RETRY_DELAYS_MS.length + 1;
/** One write of the final text; a write that takes longer counts as a network failure. */
export const HISTORY_WRITE_TIMEOUT_MS = 10_000;
export const SUMMARY_MAX = 140;

export interface PostProcessDeps {
  assistant: Pick<AssistantService, "restructure">;
  history: Pick<HistoryApi, "update">;
  sleep?: (ms: number) => Promise<void>;
}

export interface PostProcessResult {
  document: string;
  recordId: string | null;
  delta: string | null;
  warning: DictationWarning | null;
}

export const collapseSummary = (text: string) => text.replace(/\s+/g, " ").trim().slice(0, SUMMARY_MAX);

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface FinalTextChange {
  finalText: string;
  mode: RecordMode;
  incomplete?: boolean;
}

interface RecordQueue {
  version: number;
  tail: Promise<unknown>;
}

export function createFinalTextWriter(deps: Pick<PostProcessDeps, "history" | "sleep">) {
  const queues = new Map<string, RecordQueue>();
  const sleep = deps.sleep ?? defaultSleep;

  async function write(recordId: string, change: FinalTextChange, version: number, queue: RecordQueue) {
    const { mode } = change;
    for (let attempt = 1; attempt <= PERSIST_ATTEMPTS; attempt += 1) {
      try {
        await withTimeout(HISTORY_WRITE_TIMEOUT_MS, () => deps.history.update(recordId, change));
        return undefined;
      } catch (error) {
        const status = isApiError(error) ? error.status : null;
        const network = status === null && isNetworkFailure(error);
        const family = network || status === null ? "network" : status >= 500 ? "server" : "client";
        console.warn("[tolvek:session] persistance de l’historique échouée", {
          mode,
          recordPresent: true,
          attempt,
          attempts: PERSIST_ATTEMPTS,
          status,
          family,
        });
        const retriable = family === "network" || family === "server";
        if (!retriable || attempt === PERSIST_ATTEMPTS) return "persist-failed" as const;
        await sleep(PERSIST_RETRY_DELAYS_MS[attempt - 1]!);
        // A newer text for this record is queued: it will be written instead.
        if (queue.version !== version) return undefined;
      }
    }
    return "persist-failed" as const;
  }

  /** `incomplete` marks a text received only in part, so that the history says its end may be missing. */
  return function persistFinalText(
    recordId: string,
    text: string,
    mode: RecordMode,
    { incomplete = false }: { incomplete?: boolean } = {},
  ): Promise<"persist-failed" | undefined> {
    let queue = queues.get(recordId);
    if (!queue) {
      queue = { version: 0, tail: Promise.resolve() };
      queues.set(recordId, queue);
    }
    const current = queue;
    const version = ++current.version;
    const change: FinalTextChange = incomplete ? { finalText: text, mode, incomplete } : { finalText: text, mode };
    const run = current.tail.then(() => write(recordId, change, version, current));
    current.tail = run.catch(() => undefined);
    void run.finally(() => {
      if (current.version === version && queues.get(recordId) === current) queues.delete(recordId);
    });
    return run;
  };
}

export function createPostProcessor(deps: PostProcessDeps) {
  const persistFinalText = createFinalTextWriter(deps);

  async function postProcessDictation({
    recordId,
    mode,
    rawText,
    incomplete = false,
  }: {
    recordId: string | null;
    mode: DictationMode;
    rawText: string;
    /** The transcript is only part of the dictation: its record says so. */
    incomplete?: boolean;
  }): Promise<PostProcessResult> {
    const text = rawText.trim();
    const assistant = mode === "assistant";
    let document = text;
    let warning: DictationWarning | null = null;
    if (assistant && text !== "") {
      dictationSessionStore.getState().setStage("structuring");
      try {
        const answer = (await deps.assistant.restructure(text, recordId)).trim();
        if (answer !== "") document = answer;
        else warning = "assistant-empty";
      } catch (error) {
        if (isAssistantOutputRejected(error)) warning = "assistant-rejected";
        else {
          console.warn("[tolvek:session] restructuration initiale échouée", { kind: classifyAiFailure(error) });
          warning = "assistant-failed";
        }
      }
    }
    if (assistant && recordId && warning !== "assistant-rejected") {
      const persisted = await persistFinalText(recordId, document, "assistant", { incomplete });
      if (persisted && !warning) warning = persisted;
    } else if (incomplete && recordId && text !== "") {
      // The text is delivered and shown as incomplete whatever this write
      // gives; a record left unmarked only loses its badge.
      const persisted = await persistFinalText(recordId, text, "voice_dictation", { incomplete });
      if (persisted) console.warn("[tolvek:session] marque « incomplète » de l’historique non enregistrée", { recordId });
    } else if (assistant && text !== "" && !recordId && !warning) {
      console.warn("[tolvek:session] bascule de mode impossible", { mode: "assistant", recordPresent: false });
      warning = "persist-missing";
    }
    const delta = warning === "assistant-rejected" ? null : assistant ? document : text;
    return { document, recordId, delta, warning };
  }

  async function recordDeepTextEditInHistory(recordId: string | null, instruction: string, edits: EditInput[]): Promise<void> {
    if (!recordId || instruction.trim() === "" || edits.length === 0) return;
    try {
      await deps.history.update(recordId, { finalText: formatAssistantModification(instruction, edits), mode: "assistant" });
      dictationStatusStore.getState().bumpHistoryVersion();
    } catch (error) {
      console.warn("[tolvek] persistance historique modification DeepText échouée", error);
    }
  }

  return { postProcessDictation, persistFinalText, recordDeepTextEditInHistory };
}

export async function archiveOutOfAppDictation<D extends { id?: string | null; title?: string | null }>(
  documents: { create(input: { title: string; textContent: string; htmlContent: string }): Promise<D> },
  { text, recordId, mode }: { text: string; recordId: string | null; mode: DictationMode },
): Promise<D | null> {
  if (text.trim() === "") return null;
  const document = await documents.create({ title: "Sans titre", textContent: text, htmlContent: plainTextToHtml(text) });
  if (document.id && recordId) {
    await rememberHistoryLink(recordId, {
      documentId: document.id,
      documentTitle: document.title ?? "Sans titre",
      kind: mode === "assistant" ? "assistant" : "voice_dictation",
      summary: collapseSummary(text),
    });
  }
  return document;
}
