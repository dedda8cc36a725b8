// Sessions over fakes: documents in memory, a local occupancy store and the
// real orchestrator, and a classic dictation controller whose streams answer a
// transcript the test sets. Shared by the tests of the screens that start and
// follow sessions.
import { vi } from "vitest";
import { defaultSettings, type AppSettings, type DictationMode as SettingMode } from "@/features/settings/testing";
import { createDictationController } from "../controller/controller";
import type { DictationStreams } from "../controller/controller-deps";
import { createDelivery } from "../controller/delivery";
import { createPostProcessor } from "../controller/post-process";
import { LocalOccupancyStore } from "../occupancy/local-occupancy-store";
import type { SessionDocument, SessionDocumentAccess } from "../session/document-access";
import { createRecordingOrchestrator, withActivityEvents, type ObservableOrchestrator } from "../session/orchestrator";

export type MemoryDocuments = SessionDocumentAccess & { records: Map<string, SessionDocument & { htmlContent?: string }> };

export function memoryDocuments(initial: Record<string, Partial<SessionDocument>> = {}): MemoryDocuments {
  const records: MemoryDocuments["records"] = new Map();
  for (const [id, fields] of Object.entries(initial)) records.set(id, { id, title: "Sans titre", textContent: "", ...fields });
  let serial = 0;
  return {
    records,
    get: vi.fn(async (id: string) => {
      const record = records.get(id);
      if (!record) throw new Error("Document introuvable");
      return { ...record };
    }),
    create: vi.fn(async (input) => {
      serial += 1;
      const record = { id: `doc-${serial}`, ...input };
      records.set(record.id, record);
      return { ...record };
    }),
    update: vi.fn(async (id: string, patch) => {
      const record = { ...records.get(id)!, ...patch };
      records.set(id, record);
      return { ...record };
    }),
  };
}

export function testOrchestrator({
  documents = memoryDocuments(),
  occupancy = new LocalOccupancyStore(),
}: { documents?: SessionDocumentAccess; occupancy?: LocalOccupancyStore } = {}): ObservableOrchestrator {
  let serial = 0;
  const core = createRecordingOrchestrator({
    occupancy,
    documents,
    workstation: () => ({ id: "ws-desktop", kind: "desktop" }),
    newId: () => `act-${++serial}`,
    now: () => new Date(Date.UTC(2025, 2, 1, 8, 0, serial)),
  });
  return withActivityEvents(core, { publish: () => undefined, requestAutoTitle: async () => null, documents });
}

/** Streams that record nothing: the transcript is whatever the test put in `transcript`. */
export function scriptedStreams(): DictationStreams & { transcript: string; recording: boolean } {
  const streams = {
    transcript: "",
    recording: false,
    openAhead: vi.fn(),
    start: vi.fn(async () => {
      streams.recording = true;
    }),
    finish: vi.fn(async () => {
      streams.recording = false;
      return streams.transcript;
    }),
    finishAfterError: vi.fn(async () => {
      streams.recording = false;
      return streams.transcript;
    }),
    abandon: vi.fn(async () => {
      streams.recording = false;
    }),
    lastRecordId: () => "rec-1",
    lastTranscriptIncomplete: () => false,
  };
  return streams;
}

/** The main window's controller over an orchestrator, with the window focused (an in-app dictation). */
export function inAppController(orchestrator: ObservableOrchestrator, mode: SettingMode = "dictation") {
  const streams = scriptedStreams();
  const assistant = {
    restructure: vi.fn(async (text: string) => `Restructuré : ${text}`),
    proposeEdits: vi.fn(async () => ({ edits: [], origin: "empty" as const })),
    editDocument: vi.fn(async (document: string) => document),
  };
  const { postProcessDictation } = createPostProcessor({
    assistant,
    history: { update: vi.fn(async () => ({}) as never) },
    sleep: async () => undefined,
  });
  const toasts: Array<{ title?: string; description?: string }> = [];
  let settings: AppSettings = { ...defaultSettings(), mode };
  const settingsActions = {
    setMode: (next: SettingMode) => (settings = { ...settings, mode: next }),
    toggleMode: () => (settings = { ...settings, mode: settings.mode === "assistant" ? "dictation" : "assistant" }),
  };
  const controller = createDictationController({
    streams,
    injector: {
      inject: vi.fn(async () => ({ delivery: "pasted" as const, clipboardRestored: true })),
      copy: vi.fn(async () => undefined),
      accessibilityGranted: async () => true,
    },
    orchestrator,
    delivery: createDelivery({ orchestrator, assistant, toast: (t) => toasts.push(t) }),
    postProcessDictation,
    archive: async () => null,
    settings: { getState: () => ({ ...settings, ...settingsActions }) },
    isAppFocused: () => true,
    caretInjection: () => false,
    requestSteal: () => undefined,
    toast: (t) => toasts.push(t),
    play: () => undefined,
    overlay: {
      push: () => undefined,
      level: () => undefined,
      flashError: () => undefined,
      flashDelivery: async () => undefined,
      notifyMode: () => undefined,
    },
    systemAudio: { duck: () => undefined, restore: () => undefined },
    documentErrorMessage: (error) => String(error),
  });
  return { controller, streams, toasts };
}
