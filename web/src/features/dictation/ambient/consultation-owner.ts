// The window's one consultation owner: how it is built from this feature's
// pieces, and the slot the application's wiring installs it in, which the
// screens read it from. What the screens hand it (the templates and text
// shortcuts they loaded, the widget's own confirmation) is kept here.
import { invalidateHistoryEntry } from "@/features/history";
import { resolveTemplate, type TemplateRecord } from "@/features/library";
import { readAmbientTeleconsultation, settingsStore } from "@/features/settings";
import { toast } from "@/shared/ui";
import { dictationStatusStore } from "../controller/status-store";
import { getRecordingOrchestrator } from "../session/orchestrator";
import { ambientStore } from "../stores/ambient-store";
import { createAmbientController, type AmbientController } from "./ambient-controller";
import {
  abandonLiveAmbientActivity,
  deliverAmbientObservation,
  isAmbientWidgetView,
  notifyAmbientResult,
  toastObservationNotSaved,
} from "./ambient-delivery";
import { ambientDeps } from "./ambient-deps";
import { claimConsultationSeat, releaseConsultationSeat, type ConsultationWindow } from "./consultation-seat";
import { copyTextToClipboard, type TextShortcutHint } from "./pipeline";

const library: { templates: readonly TemplateRecord[]; textShortcuts: TextShortcutHint[] } = { templates: [], textShortcuts: [] };

/** The templates and text shortcuts a screen loaded: the owner structures with them. */
export function setConsultationLibrary(loaded: { templates?: readonly TemplateRecord[]; textShortcuts?: TextShortcutHint[] }): void {
  if (loaded.templates) library.templates = loaded.templates;
  if (loaded.textShortcuts) library.textShortcuts = loaded.textShortcuts;
}

type ConfirmAsker = (question: string) => Promise<boolean>;
let confirmAsker: ConfirmAsker | null = null;

/** A window that shows its own confirmation dialog asks through it (the widget: the browser's dialog would take the focus). */
export function registerAmbientConfirm(asker: ConfirmAsker | null): void {
  confirmAsker = asker;
}

/** Asks with the page's own confirmation; a page without one (a test, a worker) says yes. */
function confirmInPage(question: string): boolean | Promise<boolean> {
  if (confirmAsker) return confirmAsker(question);
  return typeof globalThis.confirm === "function" ? globalThis.confirm(question) : true;
}

export const thisConsultationWindow = (): ConsultationWindow => (isAmbientWidgetView() ? "ambient-widget" : "main");

export interface WindowConsultationLinks {
  /** Shows the consultation widget and answers once it is shown; null when this window runs the consultation itself. */
  showWidget?: () => Promise<void> | null;
}

/** An owner over this window's store and the real pieces; it does nothing until it is sent an action. */
export function createWindowConsultationOwner(links: WindowConsultationLinks = {}): AmbientController {
  return createAmbientController({
    deps: ambientDeps,
    store: ambientStore,
    templates: () => library.templates,
    resolveTemplate: (id) => resolveTemplate(id, library.templates),
    textShortcuts: () => library.textShortcuts,
    settings: () => settingsStore.getState(),
    readTeleconsultation: readAmbientTeleconsultation,
    saveTeleconsultation: (enabled) => settingsStore.getState().setAmbientTeleconsultation(enabled),
    deliver: deliverAmbientObservation,
    abandonLive: abandonLiveAmbientActivity,
    releaseLeftSession: (activityId) => getRecordingOrchestrator().releaseLeftBehind("ambient", activityId),
    notify: (title, body) => void notifyAmbientResult(title, body),
    toast,
    toastNotSaved: toastObservationNotSaved,
    confirm: confirmInPage,
    copy: copyTextToClipboard,
    invalidateRecord: invalidateHistoryEntry,
    bumpDictationHistory: () => dictationStatusStore.getState().bumpHistoryVersion(),
    inWidget: isAmbientWidgetView,
    claimSeat: () => claimConsultationSeat(thisConsultationWindow()),
    releaseSeat: () => releaseConsultationSeat(thisConsultationWindow()),
    showWidget: () => links.showWidget?.() ?? null,
    now: () => Date.now(),
  });
}

let installed: AmbientController | null = null;

/** Done once per window, by the application's wiring, before anything is shown. */
export function installConsultationOwner(owner: AmbientController): void {
  installed = owner;
}

/**
 * The window's owner. A screen shown without the window's wiring (a test of
 * that screen) gets a bare one: no widget to hand a toggle to, and nothing
 * tied to the seat or the account changes.
 */
export function consultationOwner(): AmbientController {
  installed ??= createWindowConsultationOwner();
  return installed;
}
