import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/shared/session";
import { createActivity } from "@/shared/model";
import { encodeWavPcm16 } from "@/features/recognition/testing";
import { documentActivityStore } from "../../stores/document-activity-store";
import { createDelivery } from "../delivery";
import { setActiveDocumentTarget } from "../document-target";
import { fakeDocumentTarget } from "./fake-target";
import { createFinalTextWriter, HISTORY_WRITE_TIMEOUT_MS } from "../post-process";
import { playDictationSound, preloadDictationSounds, resetDictationSoundsForTests } from "../sounds";
import { detectSpokenModeSwitch } from "../spoken-mode";
import { InjectionTargetLostError, type InjectionReport } from "../../injection/text-injector";
import { NOT_INSERTED_COPIED_OVERLAY_TEXT, NOT_INSERTED_LOST_OVERLAY_TEXT } from "../deliver-dictation";
import { pasteAndTell } from "../paste-elsewhere";
import { CLIPBOARD_NOT_RESTORED_TEXT, PASTE_YOURSELF_OVERLAY_TEXT, UNCONFIRMED_OVERLAY_TEXT } from "../paste-outcome";

describe("spoken mode switch", () => {
  it.each([
    ["Mode assistant, patient fébrile", "assistant", "patient fébrile"],
    ["  MODE DICTÉE : examen normal", "dictation", "examen normal"],
    ["mode dictee. Suite", "dictation", "Suite"],
    ["Le mode assistant est utile", null, "Le mode assistant est utile"],
    ["Mode assistante sociale", null, "Mode assistante sociale"],
    ["  rien de spécial", null, "rien de spécial"],
  ])("%j", (input, mode, text) => {
    expect(detectSpokenModeSwitch(input)).toEqual({ mode, text });
  });
});

describe("the final text of a record", () => {
  it("writes the newer text last when two come for one record", async () => {
    const written: string[] = [];
    let release!: () => void;
    const first = new Promise<void>((resolve) => (release = resolve));
    const update = vi.fn(async (_id: string, change: { finalText: string }) => {
      if (change.finalText === "ancien") await first;
      written.push(change.finalText);
      return {} as never;
    });
    const persist = createFinalTextWriter({ history: { update }, sleep: async () => undefined });
    const older = persist("rec", "ancien", "assistant");
    const newer = persist("rec", "nouveau", "assistant");
    release();
    await Promise.all([older, newer]);
    expect(written).toEqual(["ancien", "nouveau"]);
  });

  it.each([
    ["a refusal (400) is not retried", [new ApiError(400, "bad")], 1, [], "persist-failed"],
    ["a gateway failure (502) is retried after 300 and 900 ms", [new ApiError(502, "x"), new ApiError(502, "x")], 3, [300, 900], undefined],
    [
      "three server failures give up",
      [new ApiError(500, "x"), new ApiError(503, "x"), new ApiError(500, "x")],
      3,
      [300, 900],
      "persist-failed",
    ],
  ])("%s", async (_name, failures, calls, waits, answer) => {
    const queue = [...failures];
    const update = vi.fn(async () => {
      const failure = queue.shift();
      if (failure) throw failure;
      return {} as never;
    });
    const slept: number[] = [];
    const persist = createFinalTextWriter({ history: { update }, sleep: async (ms) => void slept.push(ms) });
    expect(await persist("rec", "texte", "assistant")).toBe(answer);
    expect(update).toHaveBeenCalledTimes(calls);
    expect(slept).toEqual(waits);
  });

  it("gives up on a write that never answers, within three bounded attempts", async () => {
    vi.useFakeTimers();
    try {
      const update = vi.fn(() => new Promise<never>(() => undefined));
      const persist = createFinalTextWriter({ history: { update }, sleep: async () => undefined });
      const answer = persist("rec", "texte", "assistant");
      await vi.advanceTimersByTimeAsync(3 * HISTORY_WRITE_TIMEOUT_MS);
      expect(await answer).toBe("persist-failed");
      expect(update).toHaveBeenCalledTimes(3);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("edits proposed to the open document", () => {
  it("proposes the edits it finds and says how many it could not place", async () => {
    const toasts: Array<{ title?: string; description?: string }> = [];
    const { target, calls } = fakeDocumentTarget("doc", "Tension 12/8. Pouls 80. Apyrétique.");
    setActiveDocumentTarget(target);
    const edits = [
      { anchorBefore: "", oldText: "12/8", newText: "13/8" },
      { anchorBefore: "", oldText: "Glycémie 1 g", newText: "Glycémie 1,1 g" },
      { anchorBefore: "", oldText: "Pouls 80", newText: "Pouls 82" },
    ];
    const delivery = createDelivery({
      orchestrator: {} as never,
      assistant: { proposeEdits: async () => ({ edits, origin: "edits" }), editDocument: async (d) => d, restructure: async () => "" },
      toast: (t) => toasts.push(t),
    });
    const delivered = await delivery.deliverToOpenDocument({
      startedOutOfApp: false,
      mode: "assistant",
      rawText: "corrige la tension et le pouls",
      delta: null,
      document: "",
      recordId: null,
    });
    expect(delivered).toBe(true);
    expect(calls.proposed.flatMap((proposal) => proposal.edits)).toEqual([edits[0], edits[2]]);
    expect(toasts).toContainEqual({
      variant: "destructive",
      title: "Modification non appliquée : passage introuvable",
      description: "1 modification sur 3 concerne un passage introuvable et n’est pas proposée.",
    });
    setActiveDocumentTarget(null);
  });
});

describe("an observation delivered to the open document", () => {
  const delivery = () =>
    createDelivery({
      orchestrator: {} as never,
      assistant: { proposeEdits: async () => ({ edits: [], origin: "edits" }), editDocument: async (d) => d, restructure: async () => "" },
      toast: () => undefined,
    });

  it.each([
    ["an empty document", "", ["Examen clinique normal."]],
    ["a document with text", "Motif : toux.", ["Examen clinique normal."]],
    ["a document that already says it", "Examen clinique normal.", []],
  ])("%s: the page inserts it, nothing is proposed for deletion", (_name, text, inserted) => {
    const { target, calls } = fakeDocumentTarget("doc", text);
    setActiveDocumentTarget(target);
    expect(delivery().deliverObservationToOpenDocument("Examen clinique normal.", "rec-9")).toBe(true);
    expect(calls.observations).toEqual(inserted);
    expect(calls.proposed).toEqual([]);
    expect(calls.completed).toEqual([{ summary: "Examen clinique normal.", recordId: "rec-9" }]);
    setActiveDocumentTarget(null);
  });

  it("waits for a document when none is open, and goes to the first that opens", () => {
    const pieces = delivery();
    expect(pieces.deliverOrStashObservation("Observation en attente.", null)).toBe(false);
    const { target, calls } = fakeDocumentTarget("doc");
    setActiveDocumentTarget(target);
    expect(pieces.flushPendingObservation()).toBe(true);
    expect(pieces.flushPendingObservation()).toBe(false);
    expect(calls.observations).toEqual(["Observation en attente."]);
    setActiveDocumentTarget(null);
  });
});

describe("an observation of a live consultation", () => {
  function consultationOf(documentId: string) {
    const session = createActivity({
      id: "consult-1",
      mode: "consultation",
      surface: "in-app",
      workstationId: "ws",
      workstationKind: "desktop",
      documentId,
      startedAt: "2026-01-01T10:00:00.000Z",
      seedText: "",
    });
    const written: Array<[string, string, string]> = [];
    const stopped: string[] = [];
    const delivery = createDelivery({
      orchestrator: {
        getLiveInAppClassic: () => null,
        getLiveInAppAmbient: () => (stopped.includes(session.id) ? null : session),
        getActivity: (id) => (id === session.id && !stopped.includes(id) ? session : null),
        applyLiveText: async (id, text, phase) => {
          written.push([id, text, phase]);
          return session;
        },
        stop: async (id) => void stopped.push(id),
      },
      assistant: { proposeEdits: async () => ({ edits: [], origin: "edits" }), editDocument: async (d) => d, restructure: async () => "" },
      toast: () => undefined,
    });
    return { delivery, written, stopped };
  }

  afterEach(() => {
    setActiveDocumentTarget(null);
    documentActivityStore.getState().resetForDocument();
  });

  it.each([
    ["its own document, with text: the page inserts it", "patient-a", "Motif : toux.", ["Examen normal."], [], "done"],
    ["its own document, empty: written through the session", "patient-a", "", [], [["consult-1", "Examen normal.", "generated"]], "done"],
    [
      "another patient's document: never there, written to its own",
      "patient-b",
      "Autre patient.",
      [],
      [["consult-1", "Examen normal.", "generated"]],
      "live",
    ],
  ] as const)("open on %s", async (_name, openId, text, inserted, written, railStatus) => {
    const { delivery, written: writes, stopped } = consultationOf("patient-a");
    const { target, calls } = fakeDocumentTarget(openId, text);
    setActiveDocumentTarget(target);
    documentActivityStore.getState().startLiveActivity("ambient_transcription", "rail-item");
    expect(await delivery.deliverToLiveRewrite("Examen normal.", "rec-1", { activityId: "consult-1" })).toBe(true);
    expect(calls.observations).toEqual(inserted);
    expect(writes).toEqual(written);
    expect(stopped).toEqual(["consult-1"]);
    // The open page's rail item is only closed when the page is the consultation's.
    expect(documentActivityStore.getState().activities.find((item) => item.id === "rail-item")?.status).toBe(railStatus);
  });

  it("an abandon fails the rail item of its own document only", async () => {
    for (const [openId, status] of [
      ["patient-b", "live"],
      ["patient-a", "error"],
    ] as const) {
      const { delivery } = consultationOf("patient-a");
      setActiveDocumentTarget(fakeDocumentTarget(openId).target);
      documentActivityStore.getState().resetForDocument();
      documentActivityStore.getState().startLiveActivity("ambient_transcription", "rail-item");
      await delivery.abandonLiveAmbient("Consultation abandonnée", "consult-1");
      expect(documentActivityStore.getState().activities[0]?.status, openId).toBe(status);
    }
  });
});

describe("sounds", () => {
  const started: string[] = [];
  let now = 1_000;

  beforeEach(() => {
    resetDictationSoundsForTests();
    started.length = 0;
    vi.spyOn(Date, "now").mockImplementation(() => now);
    class FakeContext {
      state = "running";
      destination = {};
      createGain() {
        return { gain: { value: 1 }, connect: () => undefined };
      }
      async decodeAudioData(data: ArrayBuffer) {
        return { name: new TextDecoder().decode(data) };
      }
      createBuffer(channels: number, frames: number, rate: number) {
        const copied: number[][] = [];
        return {
          name: `pcm ${channels}x${frames}@${rate}`,
          copied,
          copyToChannel: (samples: Float32Array, channel: number) => (copied[channel] = [...samples]),
        };
      }
      createBufferSource() {
        const source = {
          buffer: null as { name: string } | null,
          connect: () => undefined,
          start: () => started.push(source.buffer!.name),
        };
        return source;
      }
      async resume() {}
    }
    vi.stubGlobal("AudioContext", FakeContext);
    vi.stubGlobal("fetch", async (url: string) => ({ arrayBuffer: async () => new TextEncoder().encode(String(url)).buffer }));
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("plays one sound once within 300 ms, and different sounds each", async () => {
    preloadDictationSounds();
    await vi.waitFor(() => {
      playDictationSound("start");
      expect(started).toHaveLength(1);
    });
    now += 299;
    playDictationSound("start");
    playDictationSound("stop");
    now += 1;
    playDictationSound("start");
    expect(started.map((name) => name.replace(/.*\/(\w+-\w+)[^/]*$/, "$1"))).toEqual([
      "dictation-start",
      "dictation-stop",
      "dictation-start",
    ]);
  });

  it("reads a 16-bit PCM sound itself rather than through the engine's decoder", async () => {
    // A mono 22050 Hz file of two samples, as the recording's own encoder writes one.
    const file = encodeWavPcm16([0, 0.5], 22050);
    vi.stubGlobal("fetch", async () => ({ arrayBuffer: async () => file }));
    preloadDictationSounds();
    await vi.waitFor(() => {
      playDictationSound("start");
      expect(started).toEqual(["pcm 1x2@22050"]);
    });
  });
});

describe("a text pasted outside a dictation of this window (a phone's, or one inserted after all)", () => {
  const cases: Array<{
    name: string;
    answer: InjectionReport | Error;
    copyFails?: boolean;
    atCaret: boolean;
    toast: string | null;
    says: string[];
    flash: string | null;
    copied: boolean;
  }> = [
    {
      name: "pasted, clipboard back",
      answer: { delivery: "pasted", clipboardRestored: true },
      atCaret: true,
      toast: null,
      says: [],
      flash: null,
      copied: false,
    },
    {
      name: "pasted, clipboard not back",
      answer: { delivery: "pasted", clipboardRestored: false },
      atCaret: true,
      toast: "Presse-papiers non restauré",
      says: [CLIPBOARD_NOT_RESTORED_TEXT],
      flash: null,
      copied: false,
    },
    {
      name: "not taken in time",
      answer: { delivery: "left-on-clipboard", clipboardRestored: false },
      atCaret: false,
      toast: "Collez avec Ctrl+V",
      says: ["resté dans le presse-papiers"],
      flash: PASTE_YOURSELF_OVERLAY_TEXT,
      copied: false,
    },
    {
      name: "a clipboard manager took it",
      answer: { delivery: "unconfirmed", clipboardRestored: false },
      atCaret: false,
      toast: "Collage non vérifié",
      says: ["collez-le avec Ctrl+V"],
      flash: UNCONFIRMED_OVERLAY_TEXT,
      copied: false,
    },
    {
      name: "one of our windows has the focus",
      answer: new InjectionTargetLostError("own"),
      atCaret: false,
      toast: "Texte non inséré",
      says: ["Une fenêtre de Tolvek avait le focus", "dans le presse-papiers : collez-le avec Ctrl+V"],
      flash: NOT_INSERTED_COPIED_OVERLAY_TEXT,
      copied: true,
    },
    {
      name: "the host refused the keys",
      answer: new Error("MODIFIER_HELD: une touche de modification reste enfoncée"),
      atCaret: false,
      toast: "Texte non inséré",
      says: ["Une touche Ctrl, Alt, Maj ou Super restait enfoncée", "dans le presse-papiers"],
      flash: NOT_INSERTED_COPIED_OVERLAY_TEXT,
      copied: true,
    },
    {
      name: "refused, and the copy fails too",
      answer: new Error("PASTE_KEYS_FAILED: x"),
      copyFails: true,
      atCaret: false,
      toast: "Texte non inséré",
      says: ["n’a pas pu être conservé"],
      flash: NOT_INSERTED_LOST_OVERLAY_TEXT,
      copied: false,
    },
  ];
  it.each(cases)("says only what happened: $name", async ({ answer, copyFails, atCaret, toast, says, flash, copied }) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const clipboard: string[] = [];
    const injector = {
      inject: async () => {
        if (answer instanceof Error) throw answer;
        return answer;
      },
      copy: async (text: string) => {
        if (copyFails) throw new Error("CLIPBOARD_WRITE_FAILED: refusé");
        clipboard.push(text);
      },
    };
    const toasts: Array<{ title?: string; description?: string }> = [];
    const flashes: string[] = [];
    const known = await pasteAndTell(injector, "Tension 12/8.", { toast: (t) => toasts.push(t), flash: (m) => void flashes.push(m) });
    expect(known).toBe(atCaret);
    expect(toasts.map((t) => t.title)).toEqual(toast ? [toast] : []);
    for (const part of says) expect(toasts[0]?.description).toContain(part);
    for (const shown of toasts) expect(shown.description).not.toMatch(/[A-Z]{3,}_[A-Z]+/);
    expect(flashes).toEqual(flash ? [flash] : []);
    expect(clipboard).toEqual(copied ? ["Tension 12/8."] : []);
  });
});
