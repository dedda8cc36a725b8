// The observation of an ambient consultation: drafted by the AI from the
// transcript and a report template, then refined by the physician's
// instructions. A refinement that cannot reach the assistant fails: appending
// the instruction to the observation would pass it off as applied.
import { apiFetch } from "@/shared/session";
import type { ApiCall } from "../model/api-call";
import { RESTRUCTURE_PATH } from "./assistant-service";
import { domHtmlToPlainText } from "./conversions";
import { AssistantOutputRejectedError, asGuardRefusal } from "./guard";

export interface ObservationTemplate {
  name: string;
  /** HTML. */
  content: string;
  aiInstructions: string;
}

export interface ObservationRequest {
  transcript: string;
  model: ObservationTemplate;
  textShortcuts: unknown[];
  language?: string | null;
  durationSec: number;
  dictationRecordId?: string | null;
}

const PROMPT_HEAD = [
  "À partir de la transcription suivante d’une CONSULTATION (dialogue médecin-patient), rédige une OBSERVATION MÉDICALE structurée.",
  "Synthétise en style clinique. Ne recopie pas les questions-réponses telles quelles.",
  "N’invente aucune donnée absente de la transcription. Réponds uniquement avec le texte de l’observation, sans titre du type « Observation (…) », sans commentaire.",
];

/** The body posted for an observation. The text shortcuts and the duration stay on this side. */
export function buildObservationRequest(request: ObservationRequest): Record<string, unknown> {
  const lines = [...PROMPT_HEAD];
  const name = request.model.name.trim();
  if (name !== "" && !name.toLowerCase().startsWith("sélection auto")) lines.push(`Modèle à suivre : ${name}.`);
  const frame = domHtmlToPlainText(request.model.content).trim();
  if (frame !== "") lines.push("TRAME À SUIVRE (conserve les rubriques, remplis-les ; n’invente rien) :", frame);
  const instructions = request.model.aiInstructions.trim();
  if (instructions !== "") lines.push(`Instructions du modèle : ${instructions}`);
  lines.push("", "TRANSCRIPTION :", request.transcript.trim());

  const body: Record<string, unknown> = { transcript: lines.join("\n") };
  if (request.language) body.language = request.language;
  if (request.dictationRecordId) body.dictation_record_id = request.dictationRecordId;
  return body;
}

interface TextAnswer {
  text?: unknown;
}

export class AmbientObservationService {
  private readonly api: ApiCall;

  constructor(options: { api?: ApiCall } = {}) {
    this.api = options.api ?? apiFetch;
  }

  async generateObservation(request: ObservationRequest): Promise<{ observationText: string }> {
    if (request.transcript.trim() === "") return { observationText: "" };
    let answer: TextAnswer | null | undefined;
    try {
      answer = await this.api<TextAnswer>(RESTRUCTURE_PATH, { method: "POST", body: buildObservationRequest(request) });
    } catch (error) {
      throw asGuardRefusal(error);
    }
    const observationText = typeof answer?.text === "string" ? answer.text.trim() : "";
    if (observationText === "") throw new AssistantOutputRejectedError("empty_output", "ambient-observation");
    return { observationText };
  }

  async refineObservation(observation: string, instruction: string, recordId?: string | null): Promise<{ observationText: string }> {
    if (instruction.trim() === "") return { observationText: observation };
    const body: Record<string, unknown> = { document: observation, transcript: instruction };
    if (recordId) body.dictation_record_id = recordId;
    try {
      const answer = await this.api<TextAnswer>(RESTRUCTURE_PATH, { method: "POST", body });
      return { observationText: typeof answer?.text === "string" ? answer.text : observation };
    } catch (error) {
      throw asGuardRefusal(error);
    }
  }
}
