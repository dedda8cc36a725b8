// The activity rail of an open document, built from the sessions this page
// knows and the history links kept for the document: a session ended on
// another page, or before a reload, still shows through its link.
import type { DocumentActivityItem } from "@/features/dictation";
import { collapseSummary, documentHistoryLinks, type HistoryDocumentLink } from "@/features/history";
import { recordModeForMode, type Activity } from "@/shared/model";

export const LIVE_SUMMARY = "En cours…";
export const EMPTY_SUMMARY = "Dictée";

/** Newest first, by the ISO text of `createdAt`; items of the same time keep their order. */
function newestFirst(items: DocumentActivityItem[]): DocumentActivityItem[] {
  return [...items].sort((a, b) => (a.createdAt === b.createdAt ? 0 : a.createdAt < b.createdAt ? 1 : -1));
}

function fromActivity(activity: Activity, links: Array<[string, HistoryDocumentLink]>): DocumentActivityItem {
  const stopped = activity.status === "stopped";
  const recordId = links.find(([, link]) => link.activityId === activity.id)?.[0];
  return {
    id: activity.id,
    kind: recordModeForMode(activity.mode),
    summary: stopped ? collapseSummary(activity.committedText || activity.liveText) || EMPTY_SUMMARY : LIVE_SUMMARY,
    createdAt: activity.startedAt,
    status: stopped ? "done" : "live",
    ...(recordId ? { historyRecordId: recordId } : {}),
  };
}

function fromLink(recordId: string, link: HistoryDocumentLink): DocumentActivityItem {
  return {
    id: link.activityId || recordId,
    kind: link.kind ?? "voice_dictation",
    summary: collapseSummary(link.summary ?? "") || EMPTY_SUMMARY,
    createdAt: link.createdAt ?? "",
    status: "done",
    historyRecordId: recordId,
  };
}

export function buildDocumentActivities(documentId: string, activities: Activity[]): DocumentActivityItem[] {
  const links = documentHistoryLinks(documentId);
  const items = activities.filter((activity) => activity.documentId === documentId).map((activity) => fromActivity(activity, links));
  const shownIds = new Set(items.map((item) => item.id));
  const shownRecords = new Set(items.flatMap((item) => (item.historyRecordId ? [item.historyRecordId] : [])));
  for (const [recordId, link] of links) {
    if (shownRecords.has(recordId) || (link.activityId && shownIds.has(link.activityId))) continue;
    const item = fromLink(recordId, link);
    shownIds.add(item.id);
    shownRecords.add(recordId);
    items.push(item);
  }
  return newestFirst(items);
}

/** The current rail with the extra items it does not show yet; null when it shows them all. */
export function mergeDocumentActivities(current: DocumentActivityItem[], extra: DocumentActivityItem[]): DocumentActivityItem[] | null {
  const known = new Set(current.flatMap((item) => (item.historyRecordId ? [item.id, item.historyRecordId] : [item.id])));
  const added: DocumentActivityItem[] = [];
  for (const item of extra) {
    if (known.has(item.id) || (item.historyRecordId && known.has(item.historyRecordId))) continue;
    known.add(item.id);
    if (item.historyRecordId) known.add(item.historyRecordId);
    added.push(item);
  }
  return added.length === 0 ? null : newestFirst([...current, ...added]);
}
