import { apiFetch } from "@/shared/session";
import { cachedHistoryEntry, invalidateHistoryEntry } from "./entry-cache";
import { toHistoryEntry, type HistoryEntry, type HistoryListResult, type RecordMode, type ServerHistoryRecord } from "./entry";
import { linkedDocumentOf } from "./link-storage";

// The one access to the backend's history records.

export const HISTORY_PATH = "/api/v1/voice-recognition/history";
const recordPath = (id: string) => `${HISTORY_PATH}/${encodeURIComponent(id)}`;
export const INVALID_RECORD_ANSWER = "Réponse d’enregistrement invalide";

export interface HistoryFilter {
  search?: string;
  mode?: RecordMode | "";
  from?: string;
  to?: string;
  limit?: number;
  offset?: number;
}

export interface RetryAnswer {
  id: string;
  transcriptionSessionId: string;
  recordingSessionId: string;
  status: string;
}

const read = (record: ServerHistoryRecord) => toHistoryEntry(record, linkedDocumentOf);
const fields = (value: unknown): Record<string, unknown> =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const textOf = (value: unknown) => (typeof value === "string" ? value : "");
const numberOr = (value: unknown, fallback: number | undefined) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

/** One record straight from the backend, bypassing the cache (what a retry polls). */
export async function fetchHistoryEntry(id: string): Promise<HistoryEntry> {
  const answer = fields(await apiFetch(recordPath(id)));
  if (typeof answer.id !== "string" || answer.id === "") throw new Error(INVALID_RECORD_ANSWER);
  return read(answer);
}

export const historyApi = {
  async list(filter: HistoryFilter = {}, signal?: AbortSignal): Promise<HistoryListResult> {
    const query = new URLSearchParams();
    const search = filter.search?.trim();
    if (search) query.set("search", search);
    if (filter.mode) query.set("mode", filter.mode);
    if (filter.from) query.set("from", filter.from);
    if (filter.to) query.set("to", filter.to);
    if (filter.limit !== undefined) query.set("limit", String(filter.limit));
    if (filter.offset !== undefined) query.set("offset", String(filter.offset));
    const suffix = query.size > 0 ? `?${query}` : "";
    const answer = fields(await apiFetch(`${HISTORY_PATH}${suffix}`, { signal }));
    const records = Array.isArray(answer.records) ? answer.records.map((record) => read(fields(record))) : [];
    return {
      records,
      total: numberOr(answer.total, 0)!,
      limit: numberOr(answer.limit, filter.limit),
      offset: numberOr(answer.offset, filter.offset) ?? 0,
    };
  },

  get(id: string): Promise<HistoryEntry> {
    return cachedHistoryEntry(id, () => fetchHistoryEntry(id));
  },

  async update(id: string, change: { finalText: string; mode?: RecordMode; incomplete?: boolean }): Promise<HistoryEntry> {
    const body: Record<string, unknown> = { final_text: change.finalText };
    if (change.mode) body.mode = change.mode;
    if (change.incomplete !== undefined) body.incomplete = change.incomplete;
    try {
      return read(fields(await apiFetch(recordPath(id), { method: "PATCH", body })));
    } finally {
      invalidateHistoryEntry(id);
    }
  },

  async delete(id: string): Promise<void> {
    try {
      await apiFetch(recordPath(id), { method: "DELETE" });
    } finally {
      invalidateHistoryEntry(id);
    }
  },

  async deleteMany(ids: string[]): Promise<number> {
    if (ids.length === 0) return 0;
    try {
      const answer = fields(await apiFetch(HISTORY_PATH, { method: "DELETE", body: { ids } }));
      return numberOr(answer.deleted, 0)!;
    } finally {
      for (const id of ids) invalidateHistoryEntry(id);
    }
  },

  async retry(id: string, mode?: RecordMode): Promise<RetryAnswer> {
    const answer = fields(await apiFetch(`${recordPath(id)}/retry`, { method: "POST", body: mode ? { mode } : {} }));
    return {
      id: textOf(answer.id) || id,
      transcriptionSessionId: textOf(answer.transcription_session_id),
      recordingSessionId: textOf(answer.recording_session_id),
      status: textOf(answer.status) || "transcribing",
    };
  },
};

export type HistoryApi = typeof historyApi;

export async function linkRecordToDocument(
  recordId: string,
  documentId: string | null,
  options: { onlyIfUnlinked?: boolean } = {},
): Promise<void> {
  try {
    await apiFetch(`${recordPath(recordId)}/document`, {
      method: "PUT",
      body: { document_id: documentId, only_if_unlinked: options.onlyIfUnlinked ?? false },
    });
  } finally {
    invalidateHistoryEntry(recordId);
  }
}

export async function fetchDocumentRecordings(documentId: string): Promise<ServerHistoryRecord[]> {
  const answer = fields(await apiFetch(`/api/v1/voice-recognition/documents/${encodeURIComponent(documentId)}/recordings`));
  return Array.isArray(answer.records) ? answer.records.map(fields) : [];
}
