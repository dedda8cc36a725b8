// The consultation owner over fakes of its capture, recognition client, AI
// and history, as its tests wire it.
import { vi } from "vitest";
import type { RecognitionCallbacks } from "@/features/recognition/testing";
import { ambientStore, type ObservationDelivery } from "../../stores/ambient-store";
import { createAmbientController, type AmbientControllerEnv } from "../ambient-controller";
import type { AmbientDeps } from "../pipeline";

export const NO_SOUND = "Aucun son n’a été transmis pendant la dictée : le micro n’a rien capté.";

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}

type Deliver = AmbientControllerEnv["deliver"];

export function setUp({
  transcripts = ["bonjour docteur"] as Array<string | Error>,
  confirm = true,
  deliver = async () => ({ deliveredTo: "document" as ObservationDelivery }),
}: { transcripts?: Array<string | Error>; confirm?: boolean; deliver?: Deliver } = {}) {
  const log: string[] = [];
  const captureHandlers: { error?: (error: Error) => void } = {};
  let clientCallbacks: RecognitionCallbacks = {};
  const attempts = [...transcripts];
  const nextTranscript = async () => {
    const next = attempts.shift() ?? new Error("plus de transcription");
    if (next instanceof Error) throw next;
    return next;
  };
  // The store stamps the start with the real clock; the test moves on from it.
  let offset = 0;
  const deps = {
    audioCapture: {
      start: vi.fn(async () => void log.push("capture start")),
      stop: vi.fn(async () => void log.push("capture stop")),
      onAudioData: vi.fn(),
      onAudioLevel: vi.fn(),
      onError: vi.fn((handler: (error: Error) => void) => (captureHandlers.error = handler)),
      onWarning: vi.fn(),
    },
    voiceRecognition: {
      connect: vi.fn(async (callbacks: RecognitionCallbacks = {}) => void (clientCallbacks = callbacks)),
      startRecording: vi.fn(async () => undefined),
      sendAudio: vi.fn(),
      finishAndTranscribe: vi.fn(nextTranscript),
      retryTranscription: vi.fn(nextTranscript),
      discardRecording: vi.fn(async () => void log.push("discard")),
      disconnect: vi.fn(() => void log.push("disconnect")),
      getRecordingSessionId: vi.fn(() => "session-1"),
      getLastDictationRecordId: vi.fn(() => "record-1"),
    },
    observation: {
      generateObservation: vi.fn(async ({ transcript }: { transcript: string }) => ({ observationText: `Observation : ${transcript}` })),
      refineObservation: vi.fn(async (observation: string) => ({ observationText: observation })),
    },
    history: { update: vi.fn(async () => ({}) as never) },
    wait: vi.fn(async (_ms: number) => undefined),
  } satisfies AmbientDeps;
  const env = {
    deps,
    store: ambientStore,
    templates: () => [{ id: "t1", name: "Consultation générale", isDefault: true }],
    resolveTemplate: (id: string | null) => ({
      id: id ?? "t1",
      name: id === "t2" ? "Pédiatrie" : "Consultation générale",
      content: "",
      context: "",
      aiInstructions: null,
    }),
    textShortcuts: () => [],
    settings: () => ({ language: "fr-FR", audioInputDeviceId: null }),
    readTeleconsultation: async () => false,
    saveTeleconsultation: vi.fn(),
    deliver: vi.fn<Deliver>(deliver),
    abandonLive: vi.fn(async () => void log.push("abandon live")),
    releaseLeftSession: vi.fn(async (_activityId: string): Promise<void> => void log.push("release left slot")),
    notify: vi.fn(),
    toast: vi.fn(),
    toastNotSaved: vi.fn(),
    confirm: vi.fn(() => confirm),
    copy: vi.fn(async () => 42),
    invalidateRecord: vi.fn(),
    bumpDictationHistory: vi.fn(),
    inWidget: () => true,
    claimSeat: vi.fn((): string | null => null),
    releaseSeat: vi.fn(),
    showWidget: () => null,
    now: () => Date.now() + offset,
  } satisfies AmbientControllerEnv;
  const controller = createAmbientController(env);
  return {
    controller,
    deps,
    env,
    log,
    advance: (seconds: number) => void (offset += seconds * 1000),
    captureError: (error: Error) => captureHandlers.error?.(error),
    clientCallbacks: () => clientCallbacks,
  };
}
