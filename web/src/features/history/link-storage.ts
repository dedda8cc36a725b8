import {
  HISTORY_LINK_KEYS,
  currentStorageScope,
  getScopedItem,
  removeScopedItem,
  setScopedItem,
  type StorageScope,
} from "@/shared/session";
import type { RecordMode } from "./entry";

// The links between history records and documents, kept per storage scope in
// web storage until the backend holds them.

export interface HistoryDocumentLink {
  documentId: string;
  documentTitle: string;
  activityId?: string;
  kind?: RecordMode;
  /** At most 140 characters. */
  summary: string;
  createdAt?: string;
}

export const [LINKS_KEY, PENDING_KEY, MIGRATED_KEY] = HISTORY_LINK_KEYS as [string, string, string];
export const LINK_SUMMARY_MAX = 140;

function parse(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

const isLink = (value: unknown): value is HistoryDocumentLink =>
  !!value && typeof value === "object" && typeof (value as HistoryDocumentLink).documentId === "string";

export function readLinks(scope: StorageScope | null = currentStorageScope()): Record<string, HistoryDocumentLink> {
  const parsed = parse(getScopedItem(LINKS_KEY, scope));
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
  return Object.fromEntries(Object.entries(parsed).filter(([, link]) => isLink(link))) as Record<string, HistoryDocumentLink>;
}

export function writeLinks(scope: StorageScope | null, links: Record<string, HistoryDocumentLink>): void {
  setScopedItem(LINKS_KEY, scope, JSON.stringify(links));
}

export function readPending(scope: StorageScope | null = currentStorageScope()): string[] {
  const parsed = parse(getScopedItem(PENDING_KEY, scope));
  return Array.isArray(parsed) ? [...new Set(parsed.filter((id): id is string => typeof id === "string" && id !== ""))] : [];
}

export function writePending(scope: StorageScope | null, ids: string[]): void {
  if (ids.length === 0) removeScopedItem(PENDING_KEY, scope);
  else setScopedItem(PENDING_KEY, scope, JSON.stringify([...new Set(ids)]));
}

export function isMigrated(scope: StorageScope | null): boolean {
  return getScopedItem(MIGRATED_KEY, scope) !== null;
}

export function markMigrated(scope: StorageScope | null): void {
  setScopedItem(MIGRATED_KEY, scope, new Date().toISOString());
}

export function historyLinkFor(recordId: string): HistoryDocumentLink | null {
  return readLinks()[recordId] ?? null;
}

/** The stored links of one document, by history record id. */
export function documentHistoryLinks(documentId: string): Array<[recordId: string, link: HistoryDocumentLink]> {
  return Object.entries(readLinks()).filter(([, link]) => link.documentId === documentId);
}

export const linkedDocumentOf = (recordId: string): string | null => historyLinkFor(recordId)?.documentId ?? null;

/** Removes the three keys of a scope (its data is purged). */
export function clearHistoryLinkKeys(scope: StorageScope): void {
  for (const key of HISTORY_LINK_KEYS) removeScopedItem(key, scope);
}

export function collapseSummary(text: string): string {
  return text.replace(/\s+/g, " ").trim().slice(0, LINK_SUMMARY_MAX);
}
