// The open document page registers itself here so that a dictation can reach
// it; an observation that finds no document waits until one opens.
import type { EditInput } from "@/shared/lib";

export interface ActiveDocumentTarget {
  documentId: string;
  getPlainText(): string;
  setLivePartial(text: string | null): void;
  fill(text: string): void;
  append(text: string): void;
  proposeDiffs(edits: EditInput[], label: string): void;
  completeLiveActivity(summary: string, recordId?: string | null): void;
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
