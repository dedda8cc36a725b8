// The one place that starts, writes and stops dictation sessions. Every other
// feature goes through `getRecordingOrchestrator()`, so that the occupancy
// slot, the live text in the open document and the published events always
// agree.
import { publishDataEvent, type DataEvent } from "@/features/remote";
import { plainTextToHtml } from "@/shared/lib";
import {
  applyActivityText,
  canWriteLiveText,
  composeActivityText,
  createActivity,
  stopActivity,
  occupancySlotForMode,
  type Activity,
  type LiveTextPhase,
  type ActivitySurface,
  type DictationMode,
  type OccupancySlot,
  type Occupant,
  type OccupancyStore,
} from "@/shared/model";
import { documentPageFor, type ActiveDocumentTarget } from "../controller/document-target";
import { createListeners } from "../model/listeners";
import { getLocalWorkstation, type Workstation } from "../model/workstation";
import { OccupancyClient } from "../occupancy/occupancy-client";
import { requestAutoTitle, type AutoTitleRequest } from "../title/auto-title";
import { activityNotFound, InMemoryActivityStore, type ActivityStore } from "./activity-store";
import { DEFAULT_DOCUMENT_TITLE, sessionDocuments, type SessionDocumentAccess } from "./document-access";

export type StartSessionStatus = "started" | "already-recording" | "occupancy-conflict" | "in-app-controls-disabled";

export interface StartSessionResult {
  status: StartSessionStatus;
  documentId?: string | null;
  activityId?: string;
  occupant?: Occupant;
}

export interface InAppStartOptions {
  documentId?: string | null;
  seedText?: string;
  stealOccupancy?: boolean;
}

export interface OutOfAppStartOptions {
  stealOccupancy?: boolean;
}

export interface RecordingOrchestrator {
  startInApp(mode: DictationMode, options?: InAppStartOptions): Promise<StartSessionResult>;
  startOutOfApp(mode: DictationMode, options?: OutOfAppStartOptions): Promise<StartSessionResult>;
  stop(activityId: string): Promise<void>;
  /**
   * Gives back a slot that a session of this workstation's page before a
   * reload still holds on the backend. A slot held by anyone else, or by a
   * session of this page, is left as it is.
   */
  releaseLeftBehind(slot: OccupancySlot, activityId: string): Promise<void>;
  applyLiveText(activityId: string, text: string, phase: LiveTextPhase): Promise<Activity>;
  isInAppRecording(): boolean;
  isOutOfAppRecording(): boolean;
  areInAppControlsDisabled(): boolean;
  getActivity(id: string): Activity | null;
  getLiveInAppClassic(): Activity | null;
  getLiveInAppAmbient(): Activity | null;
  listByDocument(documentId: string): Activity[];
}

export interface ObservableOrchestrator extends RecordingOrchestrator {
  onActivityUpdated(listener: (activity: Activity) => void): () => void;
  onInAppControlsChanged(listener: () => void): () => void;
}

/** The orchestrator before events: its stop answers what it stopped, for the events to publish. */
interface CoreOrchestrator extends Omit<RecordingOrchestrator, "stop"> {
  stop(activityId: string): Promise<Activity | null>;
}

/** The page that has a document open, if any: while it has, the page shows the live text and saves the document. */
export type DocumentPageLookup = (documentId: string) => Pick<ActiveDocumentTarget, "getPlainText"> | null;

export interface OrchestratorDependencies {
  occupancy: OccupancyStore;
  documents: SessionDocumentAccess;
  documentPage?: DocumentPageLookup;
  activities?: ActivityStore;
  workstation?: () => Workstation;
  now?: () => Date;
  newId?: () => string;
}

export const IN_APP_DOCUMENT_MISSING = "Document in-app manquant.";

export function createRecordingOrchestrator(deps: OrchestratorDependencies): CoreOrchestrator {
  const activities = deps.activities ?? new InMemoryActivityStore();
  const workstation = deps.workstation ?? getLocalWorkstation;
  const now = () => (deps.now ?? (() => new Date()))().toISOString();
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const live = new Map<string, Activity>();

  const liveSessions = () => [...live.values()];
  const liveIn = (slot: OccupancySlot, surface?: ActivitySurface) =>
    liveSessions().find(
      (activity) => occupancySlotForMode(activity.mode) === slot && (surface === undefined || activity.surface === surface),
    ) ?? null;
  const find = (id: string) => live.get(id) ?? activities.get(id);
  // The claims of a slot and the releases of one an earlier page left run
  // one at a time: such a release, which frees by workstation, never frees a
  // session's slot claimed meanwhile.
  const slotTurns = new Map<OccupancySlot, Promise<unknown>>();
  function inSlotTurn<T>(slot: OccupancySlot, work: () => Promise<T>): Promise<T> {
    const run = (slotTurns.get(slot) ?? Promise.resolve()).then(work);
    const tail = run.catch(() => undefined);
    slotTurns.set(slot, tail);
    void tail.then(() => {
      if (slotTurns.get(slot) === tail) slotTurns.delete(slot);
    });
    return run;
  }

  async function releaseLeftBehind(slot: OccupancySlot, activityId: string): Promise<void> {
    const station = workstation();
    await inSlotTurn(slot, async () => {
      if (live.has(activityId)) return;
      const holder = await deps.occupancy.get(slot);
      if (holder?.workstationId === station.id && holder.activityId === activityId) await deps.occupancy.release(slot, station.id);
    }).catch((error: unknown) => console.warn("[tolvek:session] libération du créneau laissé KO", error));
  }

  async function start(surface: ActivitySurface, mode: DictationMode, options: InAppStartOptions = {}): Promise<StartSessionResult> {
    const slot = occupancySlotForMode(mode);
    if (surface === "in-app" && liveIn("classic", "out-of-app")) return { status: "in-app-controls-disabled" };
    const running = liveIn(slot);
    if (running) return { status: "already-recording", activityId: running.id };

    let documentId = surface === "in-app" ? (options.documentId ?? null) : null;
    let seedText = "";
    if (documentId) {
      const document = await deps.documents.get(documentId);
      seedText = options.seedText ?? document.textContent;
    }

    const id = newId();
    const station = workstation();
    const occupant: Occupant = { workstationId: station.id, workstationKind: station.kind, mode, surface, activityId: id };
    const claim = await inSlotTurn(slot, () => deps.occupancy.claim(slot, occupant, { steal: options.stealOccupancy === true }));
    if (claim !== "acquired") return { status: "occupancy-conflict", occupant: claim };

    try {
      if (surface === "in-app" && !documentId) {
        const created = await deps.documents.create({ title: DEFAULT_DOCUMENT_TITLE, htmlContent: "<p></p>", textContent: "" });
        documentId = created?.id || null;
        if (!documentId) throw new Error(IN_APP_DOCUMENT_MISSING);
      }
      const activity = createActivity({
        id,
        mode,
        surface,
        workstationId: station.id,
        workstationKind: station.kind,
        documentId,
        startedAt: now(),
        seedText,
      });
      activities.create(activity);
      live.set(id, activity);
      return { status: "started", activityId: id, documentId };
    } catch (error) {
      await deps.occupancy.release(slot, station.id).catch(() => undefined);
      throw error;
    }
  }

  // Live text reaches each document one write at a time, in the order it was
  // asked: a write reads the document only once the one before it has landed.
  const documentWrites = new Map<string, { tail: Promise<void>; newest: number }>();
  let writeSerial = 0;
  // Sessions whose final text was asked for. Here a committed or generated
  // text is the session's last (the controller and the consultation commit
  // once, then stop): a partial after it would put stale words back.
  const finalTextAsked = new Set<string>();

  function queueDocumentWrite(activity: Activity, phase: LiveTextPhase): Promise<void> {
    const documentId = activity.documentId!;
    const queue = documentWrites.get(documentId) ?? { tail: Promise.resolve(), newest: 0 };
    documentWrites.set(documentId, queue);
    const serial = ++writeSerial;
    queue.newest = serial;
    const run = queue.tail.then(async () => {
      // A newer text follows: a partial overtaken while it waited is not worth a write.
      if (phase === "partial" && queue.newest !== serial) return;
      await writeDocument(activity);
    });
    queue.tail = run
      .catch(() => undefined)
      .then(() => {
        if (queue.newest === serial && documentWrites.get(documentId) === queue) documentWrites.delete(documentId);
      });
    return run;
  }

  const documentPage = deps.documentPage ?? documentPageFor;

  async function writeDocument(activity: Activity): Promise<void> {
    const documentId = activity.documentId!;
    // The open page follows the activity and owns the body: it shows the text
    // with the physician's formatting and saves it. Writing the plain text
    // here too would flatten the document and race the page's own saves.
    if (documentPage(documentId)) return;
    const composed = composeActivityText(activity);
    const existing = await deps.documents.get(documentId).then(
      (document) => document.textContent ?? "",
      () => "",
    );
    if (!canWriteLiveText(existing, activity.seedText, composed)) return;
    await deps.documents.update(documentId, { textContent: composed, htmlContent: plainTextToHtml(composed) });
  }

  return {
    startInApp: (mode, options) => start("in-app", mode, options),
    startOutOfApp: (mode, options) => start("out-of-app", mode, { stealOccupancy: options?.stealOccupancy }),
    releaseLeftBehind,

    async stop(activityId) {
      const activity = find(activityId);
      if (!activity || activity.status === "stopped") return null;
      const stopped = stopActivity(activity, now());
      live.delete(activityId);
      finalTextAsked.delete(activityId);
      activities.update(stopped);
      try {
        await deps.occupancy.release(occupancySlotForMode(stopped.mode), stopped.workstationId);
      } catch (error) {
        // The session is over here whatever the backend says; the slot frees
        // itself when this workstation claims it next.
        console.warn("[tolvek:session] libération du créneau KO", error);
      }
      return stopped;
    },

    async applyLiveText(activityId, text, phase) {
      const activity = find(activityId);
      if (!activity) throw activityNotFound(activityId);
      const next = applyActivityText(activity, text, phase);
      live.set(activityId, next);
      activities.update(next);
      if (!next.documentId) return next;
      if (phase !== "partial") finalTextAsked.add(activityId);
      else if (finalTextAsked.has(activityId)) return next;
      await queueDocumentWrite(next, phase);
      return next;
    },

    isInAppRecording: () => liveSessions().some((activity) => activity.surface === "in-app"),
    isOutOfAppRecording: () => liveSessions().some((activity) => activity.surface === "out-of-app"),
    areInAppControlsDisabled: () => liveIn("classic", "out-of-app") !== null,
    getActivity: (id) => find(id),
    getLiveInAppClassic: () => liveIn("classic", "in-app"),
    getLiveInAppAmbient: () => liveIn("ambient", "in-app"),
    listByDocument: (documentId) => activities.listByDocument(documentId),
  };
}

export interface ActivityEventSinks {
  publish?: (event: DataEvent) => void;
  requestAutoTitle?: (request: AutoTitleRequest) => Promise<unknown>;
  documents?: SessionDocumentAccess;
  documentPage?: DocumentPageLookup;
}

/** The orchestrator as the page sees it: every change is told to the listeners and published. */
export function withActivityEvents(core: CoreOrchestrator, sinks: ActivityEventSinks = {}): ObservableOrchestrator {
  const publish = sinks.publish ?? publishDataEvent;
  const askTitle = sinks.requestAutoTitle ?? requestAutoTitle;
  const documents = sinks.documents ?? sessionDocuments;
  const documentPage = sinks.documentPage ?? documentPageFor;
  const activityListeners = createListeners<[Activity]>("[tolvek:session]");
  const controlsListeners = createListeners<[]>("[tolvek:session]");

  const started = async (attempt: Promise<StartSessionResult>) => {
    try {
      const result = await attempt;
      const activity = result.status === "started" ? core.getActivity(result.activityId!) : null;
      if (activity) publish({ type: "activity.created", activity });
      return result;
    } finally {
      controlsListeners.emit();
    }
  };

  const titleFrom = async (activity: Activity, phase: LiveTextPhase) => {
    const document = await documents.get(activity.documentId!);
    // An open page saves the text later than this: its body is the one to title.
    const bodyText = documentPage(activity.documentId!)?.getPlainText() ?? document.textContent;
    await askTitle({ documentId: document.id || activity.documentId!, title: document.title, bodyText, phase });
  };

  return {
    ...core,
    startInApp: (mode, options) => started(core.startInApp(mode, options)),
    startOutOfApp: (mode, options) => started(core.startOutOfApp(mode, options)),
    async stop(activityId) {
      try {
        const stopped = await core.stop(activityId);
        if (stopped) publish({ type: "activity.updated", activity: stopped });
      } finally {
        controlsListeners.emit();
      }
    },
    async applyLiveText(activityId, text, phase) {
      const activity = await core.applyLiveText(activityId, text, phase);
      activityListeners.emit(activity);
      publish({ type: "activity.updated", activity });
      if (phase !== "partial" && activity.documentId) void titleFrom(activity, phase).catch(() => undefined);
      return activity;
    },
    onActivityUpdated: (listener) => activityListeners.add(listener),
    onInAppControlsChanged: (listener) => controlsListeners.add(listener),
  };
}

let pageOrchestrator: ObservableOrchestrator | null = null;

/** The page's one orchestrator, made at first use. */
export function getRecordingOrchestrator(): ObservableOrchestrator {
  pageOrchestrator ??= withActivityEvents(createRecordingOrchestrator({ occupancy: new OccupancyClient(), documents: sessionDocuments }));
  return pageOrchestrator;
}
