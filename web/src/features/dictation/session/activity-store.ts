// The page's record of every dictation session. Records are copied in and out
// so that nobody holding one can change what the store keeps.
import type { Activity } from "@/shared/model";

export const activityNotFound = (id: string) => new Error(`Activité introuvable : ${id}`);

export interface ActivityStore {
  create(activity: Activity): Activity;
  get(id: string): Activity | null;
  update(activity: Activity): Activity;
  listByWorkstation(workstationId: string): Activity[];
  listByDocument(documentId: string): Activity[];
}

const newestFirst = (a: Activity, b: Activity) => (a.startedAt < b.startedAt ? 1 : a.startedAt > b.startedAt ? -1 : 0);

export class InMemoryActivityStore implements ActivityStore {
  private readonly records = new Map<string, Activity>();

  create(activity: Activity): Activity {
    this.records.set(activity.id, { ...activity });
    return { ...activity };
  }

  get(id: string): Activity | null {
    const record = this.records.get(id);
    return record ? { ...record } : null;
  }

  update(activity: Activity): Activity {
    if (!this.records.has(activity.id)) throw activityNotFound(activity.id);
    return this.create(activity);
  }

  listByWorkstation(workstationId: string): Activity[] {
    return this.select((record) => record.workstationId === workstationId);
  }

  listByDocument(documentId: string): Activity[] {
    return this.select((record) => record.documentId === documentId);
  }

  private select(keep: (record: Activity) => boolean): Activity[] {
    return [...this.records.values()]
      .filter(keep)
      .sort(newestFirst)
      .map((record) => ({ ...record }));
  }
}
