import { getApiBaseUrl } from "@/shared/session";
import type { RecordMode } from "@/shared/model";

// A history record as the client reads it from the backend's form.

export type { RecordMode };
export type SourceDevice = "desktop" | "web" | "mobile" | "unknown";
export type HistoryStatus = "success" | "failed";

export interface HistoryEntry {
  id: string;
  mode: RecordMode;
  rawTranscript: string;
  finalText: string;
  language: string | null;
  sourceDevice: SourceDevice;
  createdAt: string;
  audioUrl: string;
  audioExpiresAt: string | null;
  status: HistoryStatus;
  /** Only part of the text reached the client (a cut or failed transcription): its end may be missing. */
  incomplete: boolean;
  recordingSessionId: string | null;
  durationSeconds: number | null;
  documentId: string | null;
}

export interface HistoryListResult {
  records: HistoryEntry[];
  total: number;
  limit?: number;
  offset: number;
}

export type ServerHistoryRecord = Record<string, unknown>;

export const RECORD_MODES: readonly RecordMode[] = ["voice_dictation", "ambient_transcription", "assistant"];
const SOURCE_DEVICES: readonly SourceDevice[] = ["desktop", "web", "mobile", "unknown"];
export const HISTORY_PAGE_SIZE = 20;

export const HISTORY_MODE_LABELS: Readonly<Record<RecordMode, { list: string; detail: string; raw: string; page: string }>> = {
  voice_dictation: { list: "Dictée", detail: "Texte dicté", raw: "Transcription brute", page: "Dictée vocale" },
  ambient_transcription: { list: "Ambiante", detail: "Observation", raw: "Transcription brute", page: "Consultation" },
  assistant: { list: "Assistant IA", detail: "Observation rédigée", raw: "Dictée brute", page: "Assistant IA" },
};

export const SOURCE_DEVICE_LABELS: Readonly<Record<SourceDevice, { label: string; icon: string }>> = {
  desktop: { label: "Bureau", icon: "fa-solid fa-laptop" },
  web: { label: "Web", icon: "fa-solid fa-globe" },
  mobile: { label: "Mobile", icon: "fa-solid fa-mobile-screen" },
  unknown: { label: "Inconnu", icon: "fa-solid fa-globe" },
};

const text = (value: unknown) => (typeof value === "string" ? value : "");
const trimmedOrNull = (value: unknown) => {
  const trimmed = text(value).trim();
  return trimmed === "" ? null : trimmed;
};

export function isRecordMode(value: unknown): value is RecordMode {
  return RECORD_MODES.includes(value as RecordMode);
}

/** A relative audio path is served by the API host, joined with exactly one slash. */
export function resolveAudioUrl(value: unknown, baseUrl: string = getApiBaseUrl()): string {
  const url = text(value).trim();
  if (url === "") return "";
  if (/^https?:\/\//i.test(url)) return url;
  const path = url.replace(/^\/+/, "");
  const base = baseUrl.replace(/\/+$/, "");
  return base === "" ? `/${path}` : `${base}/${path}`;
}

function nonNegativeNumber(value: unknown): number | null {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(number) && number >= 0 ? number : null;
}

function durationOf(record: ServerHistoryRecord): number | null {
  const seconds = nonNegativeNumber(record.duration_seconds);
  if (seconds !== null) return seconds;
  const milliseconds = nonNegativeNumber(record.duration_ms);
  return milliseconds === null ? null : Math.round(milliseconds / 1000);
}

/** Reads a server record; `linkedDocument` answers the document of this record's local link. */
export function toHistoryEntry(
  record: ServerHistoryRecord,
  linkedDocument: (recordId: string) => string | null = () => null,
): HistoryEntry {
  const id = text(record.id);
  const rawTranscript = text(record.raw_transcript);
  const finalText = text(record.final_text);
  const status: HistoryStatus =
    record.status === "success" || record.status === "failed"
      ? record.status
      : finalText.trim() !== "" || rawTranscript.trim() !== ""
        ? "success"
        : "failed";
  return {
    id,
    mode: isRecordMode(record.mode) ? record.mode : "voice_dictation",
    rawTranscript,
    finalText,
    language: typeof record.language === "string" ? record.language : null,
    sourceDevice: SOURCE_DEVICES.includes(record.source_device as SourceDevice) ? (record.source_device as SourceDevice) : "unknown",
    createdAt: text(record.created_at),
    audioUrl: resolveAudioUrl(record.audio_url),
    audioExpiresAt: trimmedOrNull(record.audio_expires_at),
    status,
    incomplete: record.incomplete === true,
    recordingSessionId: trimmedOrNull(record.recording_session_id) ?? trimmedOrNull(record.session_id),
    durationSeconds: durationOf(record),
    documentId: trimmedOrNull(record.document_id) ?? (id ? linkedDocument(id) : null),
  };
}

const two = (n: number) => String(n).padStart(2, "0");

/** Day/month/year hours:minutes, two-digit fields; an unreadable date is shown as it came. */
export function formatHistoryDate(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return `${two(date.getDate())}/${two(date.getMonth() + 1)}/${date.getFullYear()} ${two(date.getHours())}:${two(date.getMinutes())}`;
}
