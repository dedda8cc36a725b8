// The automatic title of an untitled document, asked of the backend's chat
// from the first dictated text. It is asked once per document in the page's
// life, and never overrides a title the user gave meanwhile. A title the
// backend could not take (the document unreadable for a moment, say) is
// written again after a growing delay.
import { apiFetch, isApiError } from "@/shared/session";
import type { ApiCall } from "../model/api-call";
import type { LiveTextPhase } from "@/shared/model";
import { createListeners } from "../model/listeners";
import {
  DEFAULT_DOCUMENT_TITLE,
  isDefaultTitle,
  sessionDocuments,
  type SessionDocument,
  type SessionDocumentAccess,
} from "../session/document-access";

export const CHAT_ID_MISSING = "Réponse chat : identifiant manquant";

/** Delays before the next try of writing a generated title; then it is given up. */
export const TITLE_WRITE_RETRY_DELAYS_MS = [1_000, 2_000, 4_000, 8_000, 15_000, 30_000] as const;

/** A refusal that another try would only repeat: the document is gone or not the user's. */
const isLastingRefusal = (error: unknown) => isApiError(error) && error.status >= 400 && error.status < 500;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const asPlain = (text: string) => text.replace(/\u00a0/g, " ").trim();

interface ChatAnswer {
  id?: unknown;
  title?: unknown;
  data?: { id?: unknown; title?: unknown };
}

export class ChatTitleGenerator {
  private readonly api: ApiCall;

  constructor(options: { api?: ApiCall } = {}) {
    this.api = options.api ?? apiFetch;
  }

  async generateTitleFromBody(text: string): Promise<string> {
    const content = asPlain(text);
    if (content === "") return "";
    const created = await this.api<ChatAnswer>("/api/v1/chat", { method: "POST", body: { title: null } });
    const chat = created?.data ?? created;
    const id = typeof chat?.id === "string" || typeof chat?.id === "number" ? String(chat.id) : "";
    if (id === "") throw new Error(CHAT_ID_MISSING);
    const path = `/api/v1/chat/${encodeURIComponent(id)}`;
    await this.api(`${path}/messages`, { method: "POST", body: { content, attachment_ids: [] } });
    const answer = await this.api<{ title?: unknown }>(`${path}/generate-title`, { method: "POST" });
    return typeof answer?.title === "string" ? answer.title.trim() : "";
  }
}

/** What brought the text: a live session's phase, or the open page's append or fill. */
export type AutoTitlePhase = LiveTextPhase | "append" | "fill";

export interface AutoTitleRequest {
  documentId: string;
  title: string;
  bodyText: string;
  phase: AutoTitlePhase;
}

export interface AutoTitleNotice {
  documentId: string;
  title: string;
  document: SessionDocument;
}

export interface AutoTitler {
  requestAutoTitle(request: AutoTitleRequest): Promise<string | null>;
  subscribe(listener: (notice: AutoTitleNotice) => void): () => void;
}

export function createAutoTitler(
  generator: Pick<ChatTitleGenerator, "generateTitleFromBody"> = new ChatTitleGenerator(),
  documents: SessionDocumentAccess = sessionDocuments,
  retryDelaysMs: readonly number[] = TITLE_WRITE_RETRY_DELAYS_MS,
): AutoTitler {
  const tried = new Set<string>();
  const inFlight = new Map<string, Promise<string | null>>();
  const listeners = createListeners<[AutoTitleNotice]>("[tolvek]");

  /** Writes the title if the document is still untitled, reading it again at every try. */
  async function name(documentId: string, bodyText: string, title: string): Promise<string | null> {
    for (let attempt = 0; ; attempt += 1) {
      try {
        const current = await documents.get(documentId);
        if (!isDefaultTitle(current.title) || asPlain(current.textContent || bodyText) === "") return null;
        const document = await documents.update(documentId, { title });
        listeners.emit({ documentId, title, document });
        return title;
      } catch (error) {
        if (isLastingRefusal(error) || attempt >= retryDelaysMs.length) return null;
        await sleep(retryDelaysMs[attempt]!);
      }
    }
  }

  async function run({ documentId, bodyText }: AutoTitleRequest): Promise<string | null> {
    try {
      const title = await generator.generateTitleFromBody(bodyText);
      if (title === "" || title === DEFAULT_DOCUMENT_TITLE) return null;
      return await name(documentId, bodyText, title);
    } catch {
      return null;
    }
  }

  return {
    requestAutoTitle(request) {
      const pending = inFlight.get(request.documentId);
      if (pending) return pending;
      if (
        request.phase === "partial" ||
        !isDefaultTitle(request.title) ||
        asPlain(request.bodyText) === "" ||
        tried.has(request.documentId)
      ) {
        return Promise.resolve(null);
      }
      tried.add(request.documentId);
      const attempt = run(request).finally(() => inFlight.delete(request.documentId));
      inFlight.set(request.documentId, attempt);
      return attempt;
    },
    subscribe: (listener) => listeners.add(listener),
  };
}

let pageTitler: AutoTitler | null = null;

/** The page's one auto-titler. */
export function getAutoTitler(): AutoTitler {
  pageTitler ??= createAutoTitler();
  return pageTitler;
}

export function requestAutoTitle(request: AutoTitleRequest): Promise<string | null> {
  return getAutoTitler().requestAutoTitle(request);
}
