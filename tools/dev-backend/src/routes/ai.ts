// The AI assistant, deterministic: restructuring answers a structured French
// text made from the transcript and labelled as the local server's work;
// rewrites and edits apply simple "remplace X par Y" / "supprime X"
// instructions. A consultation's observation answers its own heading, the
// template's name and the structured text; refining it applies the same
// instructions and answers an empty text for one it does not understand. A
// test marks a text through `/__dev/ai/guard` to have the output guard refuse
// every request that carries it, and slows the answers through `/__dev/ai/delay`.
import { HttpError, bodyFields, json, optionalText, type JsonValue, type Route, type RouteResponse } from "../http.ts";
import { requireCaller } from "../identity.ts";
import { areaState } from "./area-state.ts";

export const OUTPUT_REJECTED_MARKER = "TOLVEK_OUTPUT_REJECTED";
export const LOCAL_SERVER_HEADING = "Compte rendu — serveur local";
export const OBSERVATION_HEADING = "Observation — serveur local";
const TRANSCRIPTION_HEADING = "\nTRANSCRIPTION :\n";
const OBSERVATION_PROMPT = "OBSERVATION MÉDICALE";
const TEMPLATE_LINE = /^Modèle à suivre : (.+)\.$/m;

interface GuardMark {
  text: string;
  reason: string;
  reference: string;
}

const guardMarks = areaState(() => [] as GuardMark[]);
/** The wait before the next answers of the assistant, and how many it holds. */
const answerDelay = areaState(() => ({ delayMs: 0, remaining: 0 }));

async function delayed(context: Parameters<typeof answerDelay>[0], response: RouteResponse): Promise<RouteResponse> {
  const delay = answerDelay(context);
  if (delay.remaining <= 0 || delay.delayMs <= 0) return response;
  delay.remaining -= 1;
  await new Promise((resolve) => setTimeout(resolve, delay.delayMs));
  return response;
}

interface EditsRequest {
  window: string;
  caret: number | null;
  instruction: string;
}

/** What `/edits` received, oldest first, and the answers a test queued for its next calls. */
const editsControl = areaState(() => ({ received: [] as EditsRequest[], queued: [] as JsonValue[] }));

/** The guard's refusal when the text carries a marked one. */
function guardRefusal(marks: GuardMark[], text: string): RouteResponse | null {
  const mark = marks.find((candidate) => text.includes(candidate.text));
  if (!mark) return null;
  return json(422, {
    detail: "Sortie du modèle refusée",
    code: OUTPUT_REJECTED_MARKER,
    details: { reason: mark.reason, reference: mark.reference },
  });
}

const capitalise = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
const closed = (text: string) => (/[.!?…]$/.test(text) ? text : `${text}.`);

function sentencesOf(text: string): string[] {
  return text
    .replace(/\s+/g, " ")
    .split(/(?<=[.!?])\s+/)
    .map((sentence) => sentence.trim())
    .filter((sentence) => sentence !== "");
}

/** The structured text of a dictation: the first sentence as the reason, the rest as details. */
export function structuredText(transcript: string): string {
  const [first = "", ...rest] = sentencesOf(transcript);
  const lines = [LOCAL_SERVER_HEADING, `Motif : ${closed(capitalise(first))}`];
  if (rest.length > 0) lines.push(`Détails : ${rest.map((sentence) => closed(capitalise(sentence))).join(" ")}`);
  return lines.join("\n");
}

/** The observation of a consultation: its heading, the template asked for, then the structured text. */
export function observationText(prompt: string, spoken: string): string {
  const template = TEMPLATE_LINE.exec(prompt);
  const lines = [OBSERVATION_HEADING];
  if (template) lines.push(`Modèle : ${template[1]}`);
  lines.push(...structuredText(spoken).split("\n").slice(1));
  return lines.join("\n");
}

const QUOTES = /^[«"“'‘\s]+|[»"”'’\s]+$/g;
const unquote = (text: string) => text.replace(QUOTES, "");
const REPLACE = /^\s*remplace[rz]?\s+(.+?)\s+par\s+(.+?)\s*[.!]?\s*$/is;
const DELETE = /^\s*(?:supprime[rz]?|efface[rz]?|enl[eè]ve[rz]?)\s+(.+?)\s*[.!]?\s*$/is;

interface Replacement {
  oldText: string;
  newText: string;
}

export function parseInstruction(instruction: string): Replacement | null {
  const replace = REPLACE.exec(instruction);
  if (replace) return { oldText: unquote(replace[1]!), newText: unquote(replace[2]!) };
  const remove = DELETE.exec(instruction);
  return remove ? { oldText: unquote(remove[1]!), newText: "" } : null;
}

/** Where the passage is: as written, else without regard to case. */
function findPassage(text: string, passage: string): number {
  if (passage === "") return -1;
  const exact = text.indexOf(passage);
  return exact >= 0 ? exact : text.toLowerCase().indexOf(passage.toLowerCase());
}

const ANCHOR_LENGTH = 24;

export const aiRoutes: Route[] = [
  {
    method: "POST",
    pattern: "/api/v1/ai-assistant/tolvek/restructure",
    handler: (request, context) => {
      requireCaller(request, context);
      const fields = bodyFields(request.body);
      const transcript = optionalText(fields, "transcript") ?? "";
      const document = optionalText(fields, "document");
      const refused = guardRefusal(guardMarks(context), transcript);
      if (refused) return refused;
      if (document !== undefined) {
        // A rewrite or a refinement: the transcript is the instruction.
        const change = parseInstruction(transcript);
        const at = change ? findPassage(document, change.oldText) : -1;
        if (!change || at < 0) return delayed(context, json(200, { text: document.startsWith(OBSERVATION_HEADING) ? "" : document }));
        return delayed(context, json(200, { text: document.slice(0, at) + change.newText + document.slice(at + change.oldText.length) }));
      }
      const heading = transcript.lastIndexOf(TRANSCRIPTION_HEADING);
      const spoken = heading >= 0 ? transcript.slice(heading + TRANSCRIPTION_HEADING.length) : transcript;
      if (spoken.trim() === "") return delayed(context, json(200, { text: "" }));
      const prompt = heading >= 0 ? transcript.slice(0, heading) : "";
      const text = prompt.includes(OBSERVATION_PROMPT) ? observationText(prompt, spoken) : structuredText(spoken);
      return delayed(context, json(200, { text }));
    },
  },
  {
    method: "POST",
    pattern: "/api/v1/ai-assistant/tolvek/edits",
    handler: (request, context) => {
      requireCaller(request, context);
      const fields = bodyFields(request.body);
      const window = optionalText(fields, "window");
      if (window === undefined) throw new HttpError(400, "Champ window invalide");
      const instruction = optionalText(fields, "instruction") ?? "";
      const control = editsControl(context);
      control.received.push({ window, caret: typeof fields.caret === "number" ? fields.caret : null, instruction });
      const refused = guardRefusal(guardMarks(context), instruction);
      if (refused) return refused;
      const queued = control.queued.shift();
      if (queued !== undefined) return json(200, queued);
      const change = parseInstruction(instruction);
      const at = change ? findPassage(window, change.oldText) : -1;
      if (!change || at < 0) return json(200, { edits: [] });
      return json(200, {
        edits: [
          {
            anchor_before: window.slice(Math.max(0, at - ANCHOR_LENGTH), at),
            old_text: window.slice(at, at + change.oldText.length),
            new_text: change.newText,
          },
        ],
      });
    },
  },
  {
    // {text, reason?, reference?}: every later request that carries `text` is refused by the guard.
    method: "POST",
    pattern: "/__dev/ai/guard",
    handler: (request, context) => {
      const fields = bodyFields(request.body);
      const text = optionalText(fields, "text");
      if (!text || text.trim() === "") throw new HttpError(400, "Champ text invalide");
      guardMarks(context).push({
        text,
        reason: optionalText(fields, "reason") ?? "unsafe_output",
        reference: optionalText(fields, "reference") ?? "dev-guard",
      });
      return json(201, {});
    },
  },
  {
    // {delayMs, count?}: the next `count` (1) answers of the restructuring wait `delayMs` first.
    method: "POST",
    pattern: "/__dev/ai/delay",
    handler: (request, context) => {
      const fields = bodyFields(request.body);
      const delayMs = fields.delayMs;
      const count = fields.count ?? 1;
      if (typeof delayMs !== "number" || !Number.isInteger(delayMs) || delayMs < 1) throw new HttpError(400, "Champ delayMs invalide");
      if (typeof count !== "number" || !Number.isInteger(count) || count < 1) throw new HttpError(400, "Champ count invalide");
      Object.assign(answerDelay(context), { delayMs, remaining: count });
      return json(201, {});
    },
  },
  {
    // The body is the next `/edits` answer, sent as it stands.
    method: "POST",
    pattern: "/__dev/ai/edits",
    handler: (request, context) => {
      if (request.body === undefined) throw new HttpError(400, "Réponse attendue");
      editsControl(context).queued.push(request.body as JsonValue);
      return json(201, {});
    },
  },
  {
    method: "DELETE",
    pattern: "/__dev/ai/delay",
    handler: (_request, context) => {
      Object.assign(answerDelay(context), { delayMs: 0, remaining: 0 });
      return json(204);
    },
  },
  {
    method: "GET",
    pattern: "/__dev/ai/edits",
    handler: (_request, context) => json(200, { received: editsControl(context).received as unknown as JsonValue }),
  },
  {
    method: "DELETE",
    pattern: "/__dev/ai/guard",
    handler: (_request, context) => {
      guardMarks(context).length = 0;
      return json(204);
    },
  },
];
