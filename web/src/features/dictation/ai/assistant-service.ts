// The client of the backend's AI assistant: restructuring a dictation,
// rewriting a document by an instruction, and proposing anchored edits.
//
// Nothing here invents text. When the assistant cannot be reached the call
// fails and the caller keeps what was dictated: a made-up clinical section in
// a patient's record would read as if the AI had written it.
import { apiFetch, isApiError } from "@/shared/session";
import { isEffectiveEdit, withTimeout, type EditInput } from "@/shared/lib";
import type { ApiCall } from "../model/api-call";
import { asGuardRefusal, isAssistantOutputRejected, readGuardRefusal } from "./guard";
import { classifyAiFailure, type AiFailureKind } from "./failures";

export const RESTRUCTURE_PATH = "/api/v1/ai-assistant/tolvek/restructure";
export const EDITS_PATH = "/api/v1/ai-assistant/tolvek/edits";
export const EDITS_REQUEST_TIMEOUT_MS = 20_000;
/** A restructure or a rewrite that takes longer ends as an AI failure: the dictated text is kept. */
export const RESTRUCTURE_REQUEST_TIMEOUT_MS = 30_000;

export interface EditWindow {
  window: string;
  caret?: number | null;
}

export type ProposedEditsOrigin = "edits" | "empty" | "guard-rejected";

interface TextAnswer {
  text?: unknown;
}

interface EditsAnswer {
  edits?: Array<{ anchor_before?: unknown; old_text?: unknown; new_text?: unknown }>;
}

const withRecord = (body: Record<string, unknown>, recordId?: string | null) =>
  recordId ? { ...body, dictation_record_id: recordId } : body;

const textOf = (answer: TextAnswer | null | undefined): string | null => (typeof answer?.text === "string" ? answer.text : null);

const fieldText = (value: unknown) => (typeof value === "string" ? value : "");

function isEndpointMissingOrUnreachable(error: unknown): boolean {
  return isApiError(error) ? error.status === 404 || error.status === 501 : true;
}

export class AssistantService {
  private readonly api: ApiCall;

  constructor(options: { api?: ApiCall } = {}) {
    this.api = options.api ?? apiFetch;
  }

  /** The restructured dictation; "" when the transcript is empty or the assistant answered no text. */
  async restructure(transcript: string, recordId?: string | null): Promise<string> {
    const text = transcript.trim();
    if (text === "") return "";
    try {
      const answer = await withTimeout(RESTRUCTURE_REQUEST_TIMEOUT_MS, (signal) =>
        this.api<TextAnswer>(RESTRUCTURE_PATH, { method: "POST", body: withRecord({ transcript: text }, recordId), signal }),
      );
      return textOf(answer) ?? "";
    } catch (error) {
      const refusal = readGuardRefusal(error);
      if (refusal) throw refusal;
      if (isEndpointMissingOrUnreachable(error)) {
        console.warn("[tolvek] Endpoint ai-assistant/tolvek/restructure indisponible : texte dicté conservé.");
      }
      throw error;
    }
  }

  async editDocument(document: string, instruction: string, recordId?: string | null): Promise<string> {
    if (instruction.trim() === "") return document;
    try {
      const answer = await withTimeout(RESTRUCTURE_REQUEST_TIMEOUT_MS, (signal) =>
        this.api<TextAnswer>(RESTRUCTURE_PATH, {
          method: "POST",
          body: withRecord({ transcript: instruction, document }, recordId),
          signal,
        }),
      );
      return textOf(answer) ?? document;
    } catch (error) {
      throw asGuardRefusal(error);
    }
  }

  async proposeEdits({ window, caret }: EditWindow, instruction: string): Promise<{ edits: EditInput[]; origin: ProposedEditsOrigin }> {
    const wanted = instruction.trim();
    if (wanted === "" || window.trim() === "") return { edits: [], origin: "empty" };
    const body: Record<string, unknown> = { window, instruction: wanted };
    if (typeof caret === "number") body.caret = caret;
    let answer: EditsAnswer | null | undefined;
    try {
      answer = await withTimeout(EDITS_REQUEST_TIMEOUT_MS, (signal) => this.api<EditsAnswer>(EDITS_PATH, { method: "POST", body, signal }));
    } catch (error) {
      if (readGuardRefusal(error)) return { edits: [], origin: "guard-rejected" };
      throw error;
    }
    const edits = (Array.isArray(answer?.edits) ? answer.edits : [])
      .map((edit) => ({
        anchorBefore: fieldText(edit?.anchor_before),
        oldText: fieldText(edit?.old_text),
        newText: fieldText(edit?.new_text),
      }))
      .filter(isEffectiveEdit);
    return { edits, origin: edits.length > 0 ? "edits" : "empty" };
  }

  async modifyAroundCaret(context: EditWindow, instruction: string): Promise<EditInput[]> {
    return (await this.proposeEdits(context, instruction)).edits;
  }
}

export type RetryResult = { text: string } | { error: "empty" | "refused" | AiFailureKind };

/** "Relancer" after a failed restructuring: the new text, or why there is none. */
export async function restructureForRetry(
  text: string,
  recordId: string | null | undefined,
  service: AssistantService = new AssistantService(),
): Promise<RetryResult> {
  try {
    const restructured = (await service.restructure(text, recordId)).trim();
    return restructured === "" ? { error: "empty" } : { text: restructured };
  } catch (error) {
    if (isAssistantOutputRejected(error)) return { error: "refused" };
    const kind = classifyAiFailure(error);
    console.warn("[tolvek:session] relance de la mise en forme échouée", { kind });
    return { error: kind };
  }
}
