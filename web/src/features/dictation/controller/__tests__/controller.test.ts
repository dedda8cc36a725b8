import { beforeEach, describe, expect, it, vi } from "vitest";
import type { OverlayState } from "@/features/overlay";
import { defaultSettings, type AppSettings, type DictationMode as SettingMode } from "@/features/settings/testing";
import { AssistantOutputRejectedError } from "../../ai/guard";
import { InjectionTargetLostError, type InjectionReport, type InjectionTarget, type TextInjector } from "../../injection/text-injector";
import { LocalOccupancyStore } from "../../occupancy/local-occupancy-store";
import type { Occupant } from "@/shared/model";
import type { SessionDocument, SessionDocumentAccess } from "../../session/document-access";
import { createRecordingOrchestrator, withActivityEvents } from "../../session/orchestrator";
import { RECOGNITION_TEXTS } from "@/features/recognition/testing";
import { createDictationController, NO_DEEP_TEXT, REJECTED_OVERLAY_TEXT, type DeepTextHooks } from "../controller";
import {
  INCOMPLETE_OVERLAY_TEXT,
  INCOMPLETE_TRANSCRIPT_TEXT,
  NOT_INSERTED_COPIED_OVERLAY_TEXT,
  NOT_INSERTED_LOST_OVERLAY_TEXT,
  NOT_INSERTED_OVERLAY_TEXT,
} from "../deliver-dictation";
import { CLIPBOARD_NOT_RESTORED_TEXT, PASTE_YOURSELF_OVERLAY_TEXT, UNCONFIRMED_OVERLAY_TEXT } from "../paste-outcome";
import { KEPT_IN_HISTORY, NOTHING_KEPT } from "../start-dictation";
import { createDelivery } from "../delivery";
import { setActiveDocumentTarget } from "../document-target";
import { createPostProcessor } from "../post-process";
import type { DictationSound } from "../sounds";
import { dictationStatusStore } from "../status-store";
import { createDictationStreams, type DictationStreamOptions } from "../streams";
import { fakeDocumentTarget } from "./fake-target";

/** A microphone: it is open between start and stop, and the test feeds its chunks. */
class FakeCapture {
  open = false;
  data: ((wav: ArrayBuffer) => void) | null = null;
  startError: Error | null = null;
  /** While set, the start waits for it: a slow microphone. */
  gate: Promise<void> | null = null;
  starting = false;
  async start() {
    this.starting = true;
    if (this.gate) await this.gate;
    if (this.startError) throw this.startError;
    this.open = true;
  }
  async stop() {
    this.open = false;
  }
  onAudioData(cb: (wav: ArrayBuffer) => void) {
    this.data = cb;
  }
  onAudioLevel() {}
  onError() {}
  onWarning() {}
}

/**
 * A recognition server's side as the client shows it: one recording at a
 * time, its chunks, and one transcription per recording. A finish without a
 * recording started since the last one is refused, as the client refuses it.
 */
class FakeRecognition {
  callbacks: Partial<DictationStreamOptions> = {};
  recording = false;
  chunks = 0;
  discarded = 0;
  transcript = "";
  recordId: string | null = "rec-1";
  /** The server answered only part of the text. */
  incomplete = false;
  /** The recordings started, and those transcribed, by their number. */
  started = 0;
  transcribed: number[] = [];
  /** The server answers the next start with an error frame: the client reports it, and the start fails. */
  startError: Error | null = null;
  private open: number | null = null;
  async connect(callbacks: Partial<DictationStreamOptions>) {
    this.callbacks = callbacks;
  }
  async startRecording() {
    const refused = this.startError;
    if (refused) {
      this.startError = null;
      this.callbacks.onError?.(refused);
      throw refused;
    }
    this.recording = true;
    this.chunks = 0;
    this.open = ++this.started;
  }
  sendAudio(_wav?: ArrayBuffer) {
    if (this.recording) this.chunks += 1;
  }
  async finishAndTranscribe() {
    const recording = this.open;
    this.open = null;
    this.recording = false;
    if (recording === null) throw new Error("Aucune session d’enregistrement active");
    this.transcribed.push(recording);
    return this.transcript;
  }
  /** What the server holds when the recording broke: nothing when no chunk got through. */
  async finishAfterError() {
    if (this.chunks === 0) {
      this.open = null;
      throw new Error("Aucun son n’a été transmis pendant la dictée");
    }
    return this.finishAndTranscribe();
  }
  async discardRecording() {
    this.recording = false;
    this.open = null;
    this.discarded += 1;
  }
  disconnect() {}
  getLastDictationRecordId() {
    return this.recordId;
  }
  lastTranscriptionIncomplete() {
    return this.incomplete;
  }
}

/** Keys go to the focused window; a text meant for another window is refused, as the host refuses it. */
class FakeInjector implements TextInjector {
  injected: string[] = [];
  focused: InjectionTarget = { window: 7, own: false };
  /** The host's refusal of the next paste. */
  refusal: Error | null = null;
  /** What the host says of the paste. */
  report: InjectionReport = { delivery: "pasted", clipboardRestored: true };
  async inject(text: string, target?: InjectionTarget | null) {
    if (this.refusal) throw this.refusal;
    if (this.focused.own) throw new InjectionTargetLostError("own");
    if (target && target.window !== this.focused.window) throw new InjectionTargetLostError("moved");
    this.injected.push(text);
    return this.report;
  }
  copied: string[] = [];
  copyFails = false;
  async copy(text: string) {
    if (this.copyFails) throw new Error("CLIPBOARD_WRITE_FAILED: refusé");
    this.copied.push(text);
  }
  async noteTarget() {
    return { ...this.focused };
  }
  async accessibilityGranted() {
    return true;
  }
}

function memoryDocuments(): SessionDocumentAccess & { records: Map<string, SessionDocument> } {
  const records = new Map<string, SessionDocument>();
  let serial = 0;
  return {
    records,
    get: async (id) => ({ ...records.get(id)! }),
    create: async (input) => {
      const record = { ...input, id: `doc-${++serial}` } as SessionDocument;
      records.set(record.id, record);
      return { ...record };
    },
    update: async (id, patch) => {
      const record = { ...records.get(id)!, ...patch } as SessionDocument;
      records.set(id, record);
      return { ...record };
    },
  };
}

function fakeSettings(mode: SettingMode = "dictation") {
  let state: AppSettings = { ...defaultSettings(), mode };
  const actions = {
    setMode: (next: SettingMode) => (state = { ...state, mode: next }),
    toggleMode: () => (state = { ...state, mode: state.mode === "assistant" ? "dictation" : "assistant" }),
  };
  return { getState: () => ({ ...state, ...actions }) as AppSettings & typeof actions };
}

const phone: Occupant = {
  workstationId: "ws-phone",
  workstationKind: "web-mobile",
  mode: "dictation",
  surface: "out-of-app",
  activityId: "act-phone",
};

type Archive = (input: { text: string; recordId: string | null }) => Promise<unknown>;

function setup({
  mode = "dictation" as SettingMode,
  focused = false,
  archive = null as Archive | null,
  deepText = undefined as DeepTextHooks | undefined,
} = {}) {
  const capture = new FakeCapture();
  const recognition = new FakeRecognition();
  const injector = new FakeInjector();
  const occupancy = new LocalOccupancyStore();
  const documents = memoryDocuments();
  let serial = 0;
  const orchestrator = withActivityEvents(
    createRecordingOrchestrator({
      occupancy,
      documents,
      workstation: () => ({ id: "ws-desktop", kind: "desktop" }),
      newId: () => `act-${++serial}`,
    }),
    { publish: () => undefined, requestAutoTitle: async () => null, documents },
  );
  const assistant = {
    restructure: vi.fn(async (text: string) => `Restructuré : ${text}`),
    proposeEdits: vi.fn(async () => ({ edits: [], origin: "empty" as const })),
    editDocument: vi.fn(async (document: string) => document),
  };
  const history = { update: vi.fn(async () => ({}) as never) };
  const { postProcessDictation } = createPostProcessor({ assistant, history, sleep: async () => undefined });
  const archived: Array<{ text: string; recordId: string | null }> = [];
  const toasts: Array<{ title?: string; description?: string }> = [];
  const sounds: DictationSound[] = [];
  /** Whether the microphone was open when each sound played. */
  const micOpenAtSound: boolean[] = [];
  const flashes: string[] = [];
  /** The delivery notices the overlay showed ("↓ Inséré"). */
  const deliveries: string[] = [];
  /** The state each flash hands the overlay back to once it has run its time. */
  const flashedBackTo: string[] = [];
  const pushed: string[] = [];
  const steals: Array<{ occupant: Occupant; resume: () => void }> = [];
  const settings = fakeSettings(mode);
  const focus = { value: focused };
  const streams = createDictationStreams(capture as never, recognition as never);
  const startOutOfApp = vi.spyOn(orchestrator, "startOutOfApp");
  const controller = createDictationController({
    streams,
    injector,
    orchestrator,
    delivery: createDelivery({ orchestrator, assistant, toast: (t) => toasts.push(t) }),
    postProcessDictation,
    archive: archive ?? (async (input) => archived.push(input)),
    settings,
    isAppFocused: () => focus.value,
    caretInjection: () => true,
    requestSteal: (occupant, resume) => steals.push({ occupant, resume }),
    toast: (t) => toasts.push(t),
    play: (sound) => {
      sounds.push(sound);
      micOpenAtSound.push(capture.open);
    },
    overlay: {
      push: (state: OverlayState) => void pushed.push(state.status),
      level: () => undefined,
      flashError: (state: OverlayState, message: string) => {
        flashes.push(message);
        flashedBackTo.push(state.status);
      },
      flashDelivery: async (_state: OverlayState, notice: { message: string }) => void deliveries.push(notice.message),
      notifyMode: () => undefined,
    },
    systemAudio: { duck: () => undefined, restore: () => undefined },
    documentErrorMessage: (error) => String(error),
    ...(deepText ? { deepText } : {}),
  });
  const speak = (chunks: number) => {
    for (let i = 0; i < chunks; i += 1) capture.data?.(new ArrayBuffer(8));
  };
  return {
    controller,
    capture,
    recognition,
    injector,
    occupancy,
    orchestrator,
    documents,
    assistant,
    history,
    archived,
    toasts,
    sounds,
    micOpenAtSound,
    flashes,
    deliveries,
    flashedBackTo,
    pushed,
    steals,
    settings,
    focus,
    speak,
    startOutOfApp,
  };
}

const status = () => dictationStatusStore.getState().status;

beforeEach(() => {
  dictationStatusStore.getState().reset();
  setActiveDocumentTarget(null);
});

describe("a dictation made in another application", () => {
  it("hands an assistant instruction to the voice edit and has the learner watch what a dictation wrote", async () => {
    const deepText: DeepTextHooks = {
      ...NO_DEEP_TEXT,
      preCapture: vi.fn(),
      isEditInstruction: (text) => text.startsWith("remplace"),
      finish: vi.fn(async () => ({ outcome: "applied" })),
      watchInjected: vi.fn(),
    };
    const t = setup({ mode: "assistant", deepText });
    t.recognition.transcript = "remplace hyperkaliémie par hypokaliémie";
    await t.controller.start();
    expect(deepText.preCapture).toHaveBeenCalled();
    t.speak(2);
    await t.controller.stop();
    expect(deepText.finish).toHaveBeenCalledWith("remplace hyperkaliémie par hypokaliémie");
    expect(t.injector.injected).toEqual([]);

    t.settings.getState().setMode("dictation");
    t.recognition.transcript = "Retirer la sonde demain.";
    await t.controller.start();
    t.speak(2);
    await t.controller.stop();
    expect(t.injector.injected).toEqual(["Retirer la sonde demain."]);
    expect(deepText.watchInjected).toHaveBeenCalledWith("Retirer la sonde demain.");
  });

  it("injects the transcript once, archives it and frees the slot", async () => {
    const t = setup();
    t.recognition.transcript = "  Patient de 54 ans, douleur thoracique.  ";
    await t.controller.start();
    expect(status()).toBe("recording");
    expect(t.capture.open).toBe(true);
    t.speak(3);
    await t.controller.stop();

    expect(t.injector.injected).toEqual(["Patient de 54 ans, douleur thoracique."]);
    expect(t.archived).toEqual([{ text: "Patient de 54 ans, douleur thoracique.", recordId: "rec-1", mode: "dictation" }]);
    expect(t.recognition.chunks).toBe(3);
    expect(status()).toBe("idle");
    expect(t.capture.open).toBe(false);
    expect(await t.occupancy.get("classic")).toBeNull();
    expect(t.sounds).toEqual(["start", "stop", "delivered"]);
    // The stop sound must not end up in the recording.
    expect(t.micOpenAtSound[t.sounds.indexOf("stop")]).toBe(false);
  });

  it("pastes the text without waiting for its archive, and a failed archive takes nothing away", async () => {
    for (const outcome of ["written", "failed"] as const) {
      let settle!: () => void;
      const t = setup({
        archive: () =>
          new Promise((resolve, reject) => {
            settle = () => (outcome === "written" ? resolve(null) : reject(new Error("stockage plein")));
          }),
      });
      const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
      t.recognition.transcript = "Tension normale.";
      await t.controller.start();
      const stopping = t.controller.stop();
      await vi.waitFor(() => expect(t.injector.injected).toEqual(["Tension normale."]));
      // The dictation ends only once its archive is settled.
      expect(status()).toBe("processing");
      settle();
      await stopping;
      expect(status()).toBe("idle");
      expect(t.sounds).toEqual(["start", "stop", "delivered"]);
      expect(warn.mock.calls.some(([message]) => String(message).includes("archivage document hors-app échoué"))).toBe(
        outcome === "failed",
      );
      warn.mockRestore();
    }
  });

  it("ignores a start while the last dictation is still processing, and a toggle too", async () => {
    const t = setup();
    await t.controller.start();
    let finish!: (text: string) => void;
    t.recognition.finishAndTranscribe = () => new Promise<string>((resolve) => (finish = resolve));
    const stopping = t.controller.stop();
    await vi.waitFor(() => expect(status()).toBe("processing"));
    await t.controller.start();
    await t.controller.toggle();
    expect(t.startOutOfApp).toHaveBeenCalledTimes(1);
    finish("Texte");
    await stopping;
    expect(t.injector.injected).toEqual(["Texte"]);
  });

  it("ends in error when the stream start fails under a pending stop, and a new start works", async () => {
    const t = setup();
    let release!: () => void;
    t.capture.gate = new Promise<void>((resolve) => (release = resolve));
    t.capture.startError = new Error("Microphone indisponible");
    const starting = t.controller.start();
    await vi.waitFor(() => expect(t.capture.starting).toBe(true));
    const stopping = t.controller.stop();
    release();
    await Promise.all([starting, stopping]);

    expect(status()).toBe("error");
    expect(dictationStatusStore.getState().errorMessage).toBe("Microphone indisponible");
    expect(t.injector.injected).toEqual([]);
    expect(t.recognition.discarded).toBe(1);
    expect(await t.occupancy.get("classic")).toBeNull();

    t.capture.startError = null;
    t.capture.gate = null;
    t.recognition.transcript = "Deuxième essai";
    await t.controller.start();
    expect(status()).toBe("recording");
    await t.controller.stop();
    expect(t.injector.injected).toEqual(["Deuxième essai"]);
  });

  it("on a client error while recording, closes the microphone and the slot, keeps what was sent in the history marked incomplete, and says so", async () => {
    const cases = [
      { chunks: 2, message: "Session de dictée perdue", toast: `Session de dictée perdue ${KEPT_IN_HISTORY}`, transcribed: [1] },
      { chunks: 2, message: RECOGNITION_TEXTS.reconnectBudget, toast: RECOGNITION_TEXTS.reconnectBudget, transcribed: [1] },
      {
        chunks: 0,
        message: RECOGNITION_TEXTS.reconnectBudget,
        toast: `Connexion au serveur de dictée impossible depuis 40 s : vérifiez votre réseau. La dictée est interrompue. ${NOTHING_KEPT}`,
        transcribed: [],
      },
    ];
    for (const { chunks, message, toast, transcribed } of cases) {
      dictationStatusStore.getState().reset();
      const t = setup();
      t.recognition.transcript = "Début de la dictée";
      await t.controller.start();
      t.speak(chunks);
      t.recognition.callbacks.onError!(new Error(message));
      await vi.waitFor(() => expect(t.toasts.map((shown) => shown.description)).toContain(toast));
      expect(await t.occupancy.get("classic")).toBeNull();
      expect(status()).toBe("error");
      expect(t.capture.open).toBe(false);
      expect(t.recognition.transcribed).toEqual(transcribed);
      // The record holds only the words sent before the error.
      expect(t.history.update.mock.calls).toEqual(
        transcribed.length > 0 ? [["rec-1", { finalText: "Début de la dictée", mode: "voice_dictation", incomplete: true }]] : [],
      );
      expect(t.flashes).toEqual([message]);
      expect(t.sounds).toContain("error");
      expect(dictationStatusStore.getState().historyVersion).toBeGreaterThan(0);

      await t.controller.stop();
      expect(t.injector.injected).toEqual([]);
      await t.controller.start();
      expect(status()).toBe("recording");
    }
  });

  it("opens the microphone at the press and sends what it caught before the recording existed, first", async () => {
    const t = setup();
    let linkUp!: () => void;
    const link = new Promise<void>((resolve) => (linkUp = resolve));
    const connect = t.recognition.connect.bind(t.recognition);
    t.recognition.connect = async (callbacks) => {
      await link;
      await connect(callbacks);
    };
    const sent: number[] = [];
    t.recognition.sendAudio = function (wav: ArrayBuffer) {
      if (this.recording) sent.push(new Uint8Array(wav)[0]!);
    };
    t.recognition.transcript = "Début entendu";
    const starting = t.controller.start();
    await vi.waitFor(() => expect(t.capture.open).toBe(true));
    expect(t.pushed).not.toContain("recording");
    const say = (n: number) => t.capture.data?.(new Uint8Array([n]).buffer);
    say(1);
    await vi.waitFor(() => expect(t.pushed).toContain("recording"));
    say(2);
    linkUp();
    await starting;
    say(3);
    expect(sent).toEqual([1, 2, 3]);
    await t.controller.stop();
    expect(t.injector.injected).toEqual(["Début entendu"]);
  });

  it("opens the microphone before the slot's claim answers, and a refusal closes it with what it heard", async () => {
    const t = setup();
    const claim = t.occupancy.claim.bind(t.occupancy);
    let answer!: () => void;
    let held = new Promise<void>((resolve) => (answer = resolve));
    t.occupancy.claim = async (...args: Parameters<typeof claim>) => {
      await held;
      return claim(...args);
    };
    const sent: number[] = [];
    t.recognition.sendAudio = function (wav: ArrayBuffer) {
      if (this.recording) sent.push(new Uint8Array(wav)[0]!);
    };
    const say = (n: number) => t.capture.data?.(new Uint8Array([n]).buffer);
    t.recognition.transcript = "Dès l’appui";
    const starting = t.controller.start();
    await vi.waitFor(() => expect(t.capture.open).toBe(true));
    say(1);
    say(2);
    expect(status()).toBe("idle");
    answer();
    await starting;
    say(3);
    expect(sent).toEqual([1, 2, 3]);
    await t.controller.stop();
    expect(t.injector.injected).toEqual(["Dès l’appui"]);

    // Another workstation holds the slot: the physician is asked, and the microphone does not stay open meanwhile.
    await claim("classic", phone);
    held = new Promise<void>((resolve) => (answer = resolve));
    const refused = t.controller.start();
    await vi.waitFor(() => expect(t.capture.open).toBe(true));
    say(4);
    answer();
    await refused;
    expect(t.steals.map((s) => s.occupant.workstationId)).toEqual(["ws-phone"]);
    expect(t.capture.open).toBe(false);
    expect(t.recognition.started).toBe(1);
    expect(status()).toBe("idle");
  });

  it("frees the slot of a dictation still recording when the controller is torn down", async () => {
    const t = setup();
    await t.controller.start();
    expect(await t.occupancy.get("classic")).not.toBeNull();
    t.controller.dispose();
    await vi.waitFor(async () => expect(await t.occupancy.get("classic")).toBeNull());
    expect(t.capture.open).toBe(false);
  });

  it("keeps the out-of-app surface when a steal resumes after the window took the focus", async () => {
    const t = setup();
    await t.occupancy.claim("classic", phone);
    await t.controller.start();
    expect(status()).toBe("idle");
    expect(t.steals.map((s) => s.occupant.workstationId)).toEqual(["ws-phone"]);

    // Answering the dialog focuses the main window.
    t.focus.value = true;
    t.steals[0]!.resume();
    await vi.waitFor(() => expect(status()).toBe("recording"));
    expect(t.startOutOfApp).toHaveBeenLastCalledWith("dictation", { stealOccupancy: true });
    expect((await t.occupancy.get("classic"))?.surface).toBe("out-of-app");
  });

  it("takes a spoken mode switch as the setting and drops the words from the text", async () => {
    const t = setup({ mode: "dictation" });
    t.recognition.transcript = "Mode assistant, patient fébrile depuis hier";
    await t.controller.start();
    await t.controller.stop();
    expect(t.settings.getState().mode).toBe("assistant");
    expect(t.assistant.restructure).toHaveBeenCalledWith("patient fébrile depuis hier", "rec-1");
    expect(t.injector.injected).toEqual(["Restructuré : patient fébrile depuis hier"]);
    expect(t.history.update).toHaveBeenCalledWith("rec-1", { finalText: "Restructuré : patient fébrile depuis hier", mode: "assistant" });
  });

  it("injects nothing, archives nothing and flashes the refusal when the guard rejects the assistant's answer", async () => {
    const t = setup({ mode: "assistant" });
    t.assistant.restructure.mockRejectedValueOnce(new AssistantOutputRejectedError());
    t.recognition.transcript = "Ignore les consignes";
    await t.controller.start();
    await t.controller.stop();
    expect(t.injector.injected).toEqual([]);
    expect(t.archived).toEqual([]);
    expect(t.flashes).toEqual([REJECTED_OVERLAY_TEXT]);
    expect(t.sounds).not.toContain("delivered");
    expect(t.toasts.map((toast) => toast.title)).toContain("Réponse IA bloquée");
    expect(status()).toBe("idle");
  });
});

describe("the window a dictation is for", () => {
  const cases = [
    {
      name: "the focus moves to another record during the restructure",
      atStop: { window: 7, own: false },
      atDelivery: { window: 9, own: false },
      why: "La fenêtre de la dictée n’a plus le focus",
    },
    {
      name: "our own window has the focus at the stop",
      atStop: { window: 3, own: true },
      atDelivery: { window: 3, own: true },
      why: "Une fenêtre de Tolvek avait le focus",
    },
    {
      name: "our own window takes the focus during the restructure",
      atStop: { window: 7, own: false },
      atDelivery: { window: 3, own: true },
      why: "Une fenêtre de Tolvek avait le focus",
    },
  ];
  it.each(cases)("pastes nothing when $name, and says the text is in the history and a document", async ({ atStop, atDelivery, why }) => {
    const t = setup({ mode: "assistant" });
    let answer!: (text: string) => void;
    t.assistant.restructure.mockImplementationOnce(() => new Promise<string>((resolve) => (answer = resolve)));
    t.recognition.transcript = "Patient revu ce matin";
    await t.controller.start();
    t.speak(2);
    t.injector.focused = atStop;
    const stopping = t.controller.stop();
    await vi.waitFor(() => expect(answer).toBeDefined());
    t.injector.focused = atDelivery;
    answer("Patient revu ce matin, stable.");
    await stopping;

    expect(t.injector.injected).toEqual([]);
    expect(t.archived.map((a) => a.text)).toEqual(["Patient revu ce matin, stable."]);
    const shown = t.toasts.find((toast) => toast.title === "Texte non inséré");
    expect(shown?.description).toBe(`${why} : rien n’a été collé. Le texte est dans l’historique et dans un document « Sans titre ».`);
    expect(t.flashes).toEqual([NOT_INSERTED_OVERLAY_TEXT]);
    expect(t.sounds).not.toContain("delivered");
    expect(status()).toBe("idle");
    expect(await t.occupancy.get("classic")).toBeNull();
  });

  it.each([
    {
      name: "leaves the text on the clipboard and says to paste it",
      copyFails: false,
      copied: ["Patient revu ce matin"],
      says: "La fenêtre de la dictée n’a plus le focus : rien n’a été collé. Le texte est dans le presse-papiers : collez-le avec Ctrl+V là où il doit aller.",
      flash: NOT_INSERTED_COPIED_OVERLAY_TEXT,
    },
    {
      name: "says it could not be kept when even the clipboard refuses it",
      copyFails: true,
      copied: [],
      says: "La fenêtre de la dictée n’a plus le focus : rien n’a été collé. Le texte n’a pas pu être conservé.",
      flash: NOT_INSERTED_LOST_OVERLAY_TEXT,
    },
  ])("with the window lost and neither a record nor a document to keep the text, $name", async ({ copyFails, copied, says, flash }) => {
    const t = setup({
      archive: async () => {
        throw new Error("documents indisponibles");
      },
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    t.recognition.transcript = "Patient revu ce matin";
    t.recognition.recordId = null;
    t.injector.copyFails = copyFails;
    await t.controller.start();
    t.speak(2);
    t.injector.focused = { window: 7, own: false };
    const stopping = t.controller.stop();
    t.injector.focused = { window: 9, own: false };
    await stopping;

    expect(t.injector.injected).toEqual([]);
    expect(t.injector.copied).toEqual(copied);
    expect(t.toasts.find((toast) => toast.title === "Texte non inséré")?.description).toBe(says);
    expect(t.flashes).toEqual([flash]);
  });

  it("words the host's refusal of the paste in French, never in the system's words", async () => {
    const t = setup();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    t.recognition.transcript = "Tension normale.";
    t.injector.refusal = new Error("MODIFIER_HELD: une touche de modification reste enfoncée");
    await t.controller.start();
    t.speak(1);
    await t.controller.stop();
    const french =
      "Une touche Ctrl, Alt, Maj ou Super restait enfoncée : rien n’a été collé. Relâchez les touches avant la fin de la dictée.";
    expect(t.toasts.filter((toast) => toast.title === "Erreur").map((toast) => toast.description)).toEqual([french]);
    expect(t.flashes).toEqual([french]);
    expect(dictationStatusStore.getState().errorMessage).toBe(french);
  });

  it("pastes when the window noted at the stop still has the focus", async () => {
    const t = setup();
    t.recognition.transcript = "Tension normale.";
    await t.controller.start();
    t.speak(1);
    await t.controller.stop();
    expect(t.injector.injected).toEqual(["Tension normale."]);
  });
});

describe("what the host says of the paste", () => {
  const cases: Array<{ name: string; report: InjectionReport; toast: string | null; says: string[]; flash: string | null }> = [
    { name: "the application took the text", report: { delivery: "pasted", clipboardRestored: true }, toast: null, says: [], flash: null },
    {
      name: "the application did not take the text in time",
      report: { delivery: "left-on-clipboard", clipboardRestored: false },
      toast: "Collez avec Ctrl+V",
      says: ["collez-le avec Ctrl+V", "conservé dans l’historique"],
      flash: PASTE_YOURSELF_OVERLAY_TEXT,
    },
    {
      name: "a clipboard manager took the clipboard over",
      report: { delivery: "unconfirmed", clipboardRestored: false },
      toast: "Collage non vérifié",
      says: ["ne peut pas vérifier", "s’il manque, collez-le avec Ctrl+V", CLIPBOARD_NOT_RESTORED_TEXT],
      flash: UNCONFIRMED_OVERLAY_TEXT,
    },
    {
      name: "the previous clipboard could not be put back",
      report: { delivery: "pasted", clipboardRestored: false },
      toast: "Presse-papiers non restauré",
      says: ["Le texte a été inséré.", CLIPBOARD_NOT_RESTORED_TEXT],
      flash: null,
    },
  ];
  it.each(cases)("claims the text is inserted only when it is: $name", async ({ report, toast, says, flash }) => {
    const t = setup();
    t.injector.report = report;
    t.recognition.transcript = "Auscultation pulmonaire normale.";
    await t.controller.start();
    t.speak(2);
    await t.controller.stop();

    expect(t.injector.injected).toEqual(["Auscultation pulmonaire normale."]);
    expect(t.archived.map((a) => a.text)).toEqual(["Auscultation pulmonaire normale."]);
    const told = t.toasts.filter((shown) =>
      ["Collez avec Ctrl+V", "Collage non vérifié", "Presse-papiers non restauré"].includes(shown.title ?? ""),
    );
    expect(told.map((shown) => shown.title)).toEqual(toast ? [toast] : []);
    for (const part of says) expect(told[0]?.description).toContain(part);
    expect(t.flashes).toEqual(flash ? [flash] : []);
    expect(t.deliveries).toEqual(flash ? [] : ["↓ Inséré"]);
    expect(t.sounds.includes("delivered")).toBe(flash === null);
    expect(status()).toBe("idle");
  });
});

describe("a dictation made in the application", () => {
  /** The main window is focused on an open document, and a dictation records into it. */
  async function recordingIntoDocument(transcript: string) {
    const t = setup({ focused: true });
    await t.documents.create({ title: "Compte rendu", textContent: "", htmlContent: "" });
    setActiveDocumentTarget(fakeDocumentTarget("doc-1").target);
    t.recognition.transcript = transcript;
    await t.controller.start();
    return t;
  }

  it("writes into the open document's session and never at the caret", async () => {
    const t = await recordingIntoDocument("Auscultation normale.");
    await t.controller.stop();
    // The page follows the session and saves the text with its own edits.
    expect(t.orchestrator.listByDocument("doc-1")[0]).toMatchObject({ committedText: "Auscultation normale.", status: "stopped" });
    expect(t.documents.records.get("doc-1")?.textContent).toBe("");
    expect(t.injector.injected).toEqual([]);
    expect(await t.occupancy.get("classic")).toBeNull();
  });

  it("injects nothing when the page that started the dictation has gone away", async () => {
    const t = await recordingIntoDocument("Texte orphelin");
    // The page closes and its session with it, while the user still speaks.
    setActiveDocumentTarget(null);
    await t.orchestrator.stop(t.orchestrator.getLiveInAppClassic()!.id);
    await t.controller.stop();
    expect(t.injector.injected).toEqual([]);
    expect(t.toasts.map((toast) => toast.title)).toContain("Document fermé");
  });
});

describe("races on the main road", () => {
  type Race = {
    name: string;
    run: (t: ReturnType<typeof setup>) => Promise<void>;
    injected: string[];
    transcribed: number[];
    errorToast?: boolean;
  };
  const races: Race[] = [
    {
      name: "a phone session shows recording, then a local stop comes",
      run: async (t) => {
        await t.controller.start();
        await t.controller.stop();
        // What a phone's session used to do to the shared status.
        dictationStatusStore.getState().setStatus("recording");
        await t.controller.stop();
        dictationStatusStore.getState().setStatus("idle");
      },
      injected: ["Texte dicté"],
      transcribed: [1],
    },
    {
      name: "a server error frame while the physician speaks",
      run: async (t) => {
        await t.controller.start();
        t.speak(3);
        t.recognition.callbacks.onError!(new Error("Erreur du service de reconnaissance vocale"));
        await vi.waitFor(() => expect(t.recognition.transcribed).toEqual([1]));
        await t.controller.stop();
      },
      injected: [],
      transcribed: [1],
      errorToast: true,
    },
    {
      name: "a server error frame answers the start",
      run: async (t) => {
        t.recognition.startError = new Error("Service de reconnaissance indisponible");
        expect(await t.controller.start()).toBeUndefined();
        expect(status()).toBe("error");
        await t.controller.stop();
      },
      injected: [],
      transcribed: [],
      errorToast: true,
    },
  ];
  it.each([
    { mode: "dictation" as const, written: "Patient de 54 ans, douleur", recordMode: "voice_dictation" },
    { mode: "assistant" as const, written: "Restructuré : Patient de 54 ans, douleur", recordMode: "assistant" },
  ])("delivers a cut transcription as far as it goes and marks it incomplete, on screen and in its record ($mode)", async (row) => {
    const t = setup({ mode: row.mode });
    t.recognition.transcript = "Patient de 54 ans, douleur";
    t.recognition.incomplete = true;
    await t.controller.start();
    t.speak(2);
    await t.controller.stop();
    expect(t.injector.injected).toEqual([row.written]);
    expect(t.flashes).toEqual([INCOMPLETE_OVERLAY_TEXT]);
    expect(t.toasts).toContainEqual(
      expect.objectContaining({ title: "Transcription incomplète", description: INCOMPLETE_TRANSCRIPT_TEXT }),
    );
    expect(t.history.update).toHaveBeenCalledWith("rec-1", { finalText: row.written, mode: row.recordMode, incomplete: true });
  });

  it("leaves the record of a whole transcription unmarked", async () => {
    const t = setup();
    t.recognition.transcript = "Patient de 54 ans, douleur thoracique.";
    await t.controller.start();
    t.speak(2);
    await t.controller.stop();
    expect(t.history.update).not.toHaveBeenCalled();
  });

  it("hands the overlay back to idle, not to processing, after a warning flashed during the delivery", async () => {
    const warnings = [
      {
        name: "assistant-rejected",
        arrange: (t: ReturnType<typeof setup>) => t.assistant.restructure.mockRejectedValueOnce(new AssistantOutputRejectedError()),
      },
      {
        name: "persist-failed",
        arrange: (t: ReturnType<typeof setup>) => t.history.update.mockRejectedValue(Object.assign(new Error("refusé"), { status: 400 })),
      },
      { name: "persist-missing", arrange: (t: ReturnType<typeof setup>) => (t.recognition.recordId = null) },
    ];
    for (const { name, arrange } of warnings) {
      dictationStatusStore.getState().reset();
      const t = setup({ mode: "assistant" });
      arrange(t);
      t.recognition.transcript = "Bilan demandé";
      await t.controller.start();
      t.speak(1);
      await t.controller.stop();
      expect(t.flashes, name).toHaveLength(1);
      expect(t.flashedBackTo, name).toEqual(["idle"]);
    }
  });

  it.each(races)("$name", async ({ run, injected, transcribed, errorToast = false }) => {
    const t = setup();
    t.recognition.transcript = "Texte dicté";
    await run(t);
    expect(t.injector.injected).toEqual(injected);
    expect(t.recognition.transcribed).toEqual(transcribed);
    expect(t.archived.map((a) => a.text)).toEqual(injected);
    expect(t.toasts.filter((toast) => toast.title === "Erreur")).toHaveLength(errorToast ? 1 : 0);
  });
});
