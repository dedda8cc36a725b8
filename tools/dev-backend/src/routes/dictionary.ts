// The account's post-processing dictionary for voice dictation: corrections
// (a wrong form and the form wanted) and vocabulary terms. Writing the same
// wrong form or term again answers the entry already kept, with its id. The
// recognition applies the confirmed corrections to every transcript of the
// account, as whole words; a correction still being learned counts the times
// it was met and is confirmed once met again, for the transcripts after that
// one. A learned correction never changes an entry the user confirmed.
import { randomUUID } from "node:crypto";
import type { BackendContext } from "../context.ts";
import { HttpError, bodyFields, json, optionalText, type JsonValue, type Route } from "../http.ts";
import { requireUser } from "../identity.ts";
import { recognitionOf } from "../recognition/service.ts";

interface StoredCorrection {
  id: string;
  owner: string;
  wrongForm: string;
  correctForm: string;
  occurrences: number;
  status: "confirmed" | "learning";
  source: "auto" | "manual";
  createdAt: string;
  updatedAt: string;
}

interface StoredTerm {
  id: string;
  owner: string;
  term: string;
  createdAt: string;
  updatedAt: string;
}

interface DictionaryArea {
  corrections: Map<string, StoredCorrection>;
  terms: Map<string, StoredTerm>;
}

const CORRECTIONS = "/api/post-processing/corrections/voice_dictation";
const VOCABULARY = "/api/post-processing/vocabulary/voice_dictation";
const CORRECTION_NOT_FOUND = new HttpError(404, "Correction introuvable", "NOT_FOUND");
const TERM_NOT_FOUND = new HttpError(404, "Terme introuvable", "NOT_FOUND");
const LEARNED_OVER_CONFIRMED = new HttpError(409, "Une correction confirmée existe déjà pour cette orthographe", "CONFLICT");

const areas = new WeakMap<object, DictionaryArea>();

const sameForm = (a: string, b: string) => a.localeCompare(b, "fr", { sensitivity: "accent" }) === 0;
const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** The whole-word occurrences of `form` in `text` (letters and digits of any script are word characters). */
const wholeWord = (form: string) => new RegExp(`(?<![\\p{L}\\p{N}])${escapeRegExp(form)}(?![\\p{L}\\p{N}])`, "giu");

export function applyCorrections(area: DictionaryArea, owner: string, text: string): string {
  // Longest wrong form first, then by text: the same list always gives the same result.
  const mine = [...area.corrections.values()]
    .filter((correction) => correction.owner === owner)
    .sort((a, b) => b.wrongForm.length - a.wrongForm.length || a.wrongForm.localeCompare(b.wrongForm));
  let result = text;
  for (const correction of mine) {
    const pattern = wholeWord(correction.wrongForm);
    if (correction.status === "confirmed") {
      // As a function, so that "$&" or "$1" in a preferred form stays as written.
      result = result.replace(pattern, () => correction.correctForm);
      continue;
    }
    const met = (result.match(pattern) ?? []).length;
    correction.occurrences += met;
    if (met > 0) correction.status = "confirmed";
  }
  return result;
}

function areaOf(context: BackendContext): DictionaryArea {
  let area = areas.get(context.store);
  if (!area) {
    const made: DictionaryArea = { corrections: new Map(), terms: new Map() };
    context.store.onReset(() => {
      made.corrections.clear();
      made.terms.clear();
    });
    areas.set(context.store, made);
    recognitionOf(context).transcriptFilter = (owner, text) => applyCorrections(made, owner, text);
    area = made;
  }
  return area;
}

const ownerOf = (request: Parameters<Route["handler"]>[0], context: BackendContext) => `user:${requireUser(request, context).user.id}`;
const nowText = (context: BackendContext) => new Date(context.now()).toISOString();

function requiredText(fields: Record<string, unknown>, key: string): string {
  const value = optionalText(fields, key)?.trim();
  if (!value) throw new HttpError(400, `Champ ${key} requis`);
  return value;
}

function correctionJson(correction: StoredCorrection): JsonValue {
  return {
    id: correction.id,
    wrong_form: correction.wrongForm,
    correct_form: correction.correctForm,
    occurrences: correction.occurrences,
    status: correction.status,
    source: correction.source,
    created_at: correction.createdAt,
    updated_at: correction.updatedAt,
  };
}

function termJson(term: StoredTerm): JsonValue {
  return { id: term.id, term: term.term, created_at: term.createdAt, updated_at: term.updatedAt };
}

export const dictionaryRoutes: Route[] = [
  {
    method: "GET",
    pattern: CORRECTIONS,
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const mine = [...areaOf(context).corrections.values()].filter((correction) => correction.owner === owner);
      return json(200, { corrections: mine.map(correctionJson) });
    },
  },
  {
    method: "POST",
    pattern: CORRECTIONS,
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const fields = bodyFields(request.body);
      const wrongForm = requiredText(fields, "wrong_form");
      const correctForm = requiredText(fields, "correct_form");
      const confirmed = fields.confirmed === undefined ? true : fields.confirmed === true;
      const source = fields.source === "auto" ? "auto" : "manual";
      const now = nowText(context);
      const area = areaOf(context);
      const known = [...area.corrections.values()].find(
        (correction) => correction.owner === owner && sameForm(correction.wrongForm, wrongForm),
      );
      if (known) {
        // What the user confirmed stays theirs: a learned pair neither rewrites it nor takes its id.
        if (!confirmed && known.status === "confirmed") throw LEARNED_OVER_CONFIRMED;
        known.correctForm = correctForm;
        if (confirmed) known.status = "confirmed";
        known.updatedAt = now;
        return json(200, correctionJson(known));
      }
      const made: StoredCorrection = {
        id: `cor_${randomUUID()}`,
        owner,
        wrongForm,
        correctForm,
        occurrences: 0,
        status: confirmed ? "confirmed" : "learning",
        source,
        createdAt: now,
        updatedAt: now,
      };
      area.corrections.set(made.id, made);
      return json(201, correctionJson(made));
    },
  },
  {
    method: "DELETE",
    pattern: "/api/post-processing/corrections/id/:id",
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const area = areaOf(context);
      const correction = area.corrections.get(request.params.id!);
      if (!correction || correction.owner !== owner) throw CORRECTION_NOT_FOUND;
      area.corrections.delete(correction.id);
      return json(204);
    },
  },
  {
    method: "GET",
    pattern: VOCABULARY,
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const mine = [...areaOf(context).terms.values()].filter((term) => term.owner === owner);
      return json(200, { terms: mine.map(termJson) });
    },
  },
  {
    method: "POST",
    pattern: VOCABULARY,
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const term = requiredText(bodyFields(request.body), "term");
      const area = areaOf(context);
      const known = [...area.terms.values()].find((stored) => stored.owner === owner && sameForm(stored.term, term));
      if (known) return json(200, termJson(known));
      const now = nowText(context);
      const made: StoredTerm = { id: `voc_${randomUUID()}`, owner, term, createdAt: now, updatedAt: now };
      area.terms.set(made.id, made);
      return json(201, termJson(made));
    },
  },
  {
    method: "DELETE",
    pattern: "/api/post-processing/vocabulary/id/:id",
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const area = areaOf(context);
      const term = area.terms.get(request.params.id!);
      if (!term || term.owner !== owner) throw TERM_NOT_FOUND;
      area.terms.delete(term.id);
      return json(204);
    },
  },
];
