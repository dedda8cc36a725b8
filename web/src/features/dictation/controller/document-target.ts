// The open document page registers itself here so that a dictation can reach
// it; an observation that finds no document waits until one opens.
import type { EditInput } from "@/shared/lib";
import type { RecordMode } from "@/shared/model";

export interface ActiveDocumentTarget {
  documentId: string;
  /** The body is blank (no-break spaces count as spaces). */
  isEmpty(): boolean;
  getPlainText(): string;
  /** Adds the text at the end of the body; the page saves it and may title the document. */
  append(text: string): void;
  /** Replaces the body by the text; the page saves it and may title the document. */
  fill(text: string): void;
  insertAtCaret(text: string): void;
  setLivePartial(text: string | null): void;
  /** Shows the edits in the body for the user to keep or cancel, under a label. */
  proposeDiffs(edits: EditInput[], label: string): void;
  /** An empty body is filled; otherwise the observation is proposed as an addition at the end. */
  insertObservation(text: string): void;
  startLiveActivity(kind: RecordMode): string;
  completeLiveActivity(summary: string, recordId?: string | null): void;
  failLiveActivity(summary?: string): void;
}

type Listener = (target: ActiveDocumentTarget | null) => void;

let activeTarget: ActiveDocumentTarget | null = null;
const listeners = new Set<Listener>();

export function setActiveDocumentTarget(target: ActiveDocumentTarget | null): void {
  activeTarget = target;
  for (const listener of [...listeners]) listener(target);
}

export function getActiveDocumentTarget(): ActiveDocumentTarget | null {
  return activeTarget;
}

/** The open page of that document, when the page on screen is the one that has it. */
export function documentPageFor(documentId: string): ActiveDocumentTarget | null {
  return activeTarget?.documentId === documentId ? activeTarget : null;
}

export function onActiveDocumentTargetChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

type InAppStartNavigator = (documentId: string, activityId: string | undefined, mode: string) => void;
let inAppStartNavigator: InAppStartNavigator | null = null;

/** The layout registers how a started in-app dictation opens its document. */
export function setInAppStartNavigator(navigator: InAppStartNavigator | null): void {
  inAppStartNavigator = navigator;
}

export function navigateToInAppStart(documentId: string, activityId: string | undefined, mode: string): void {
  inAppStartNavigator?.(documentId, activityId, mode);
}
