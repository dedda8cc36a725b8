import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createLearner,
  extractCorrectionPairs,
  foldVocabulary,
  isCorrectionPair,
  locateWatchedSpan,
  watchReadReach,
  type LearnerDeps,
  type WindowRead,
} from "@/features/deep-text/testing";

describe("isCorrectionPair", () => {
  const vocabulary = foldVocabulary(["Lasilix"]);
  it.each([
    ["amoxiciline", "amoxicilline", true],
    ["diabéte", "diabète", true],
    ["ibu profène", "ibuprofène", true],
    ["cholesterol", "cholestérol", true],
    ["hypertension", "hypotension", false],
    ["hyperkaliémie", "hypokaliémie", false],
    ["prednisone", "prednisolone", false],
    ["hydroxyzine", "hydralazine", false],
    ["clonazépam", "clobazam", false],
    ["0,25", "0,125", false],
    ["10 mg", "100 mg", false],
    ["normal", "anormal", false],
    ["typique", "atypique", false],
    ["coagulant", "anticoagulant", false],
    ["antérieur", "postérieur", false],
    ["intracellulaire", "extracellulaire", false],
    ["unilatéral", "bilatéral", false],
    ["Lasilixe", "Lasilix", false],
    ["le", "la", false],
    ["table", "chaise", false],
    ["une douleur très vive ici", "une douleur vive ici", false],
  ])("%j → %j: %s", (wrong, correct, expected) => {
    expect(isCorrectionPair(wrong, correct, vocabulary)).toBe(expected);
  });
  it("refuses a pair only because it touches a vocabulary term", () => {
    expect(isCorrectionPair("Lasilixe", "Lasilix")).toBe(true);
  });
});

describe("extractCorrectionPairs", () => {
  it("pairs a removed word with the word added in its place, once", () => {
    expect(extractCorrectionPairs("prise d'amoxiciline et d'amoxiciline", "prise d'amoxicilline et d'amoxicilline")).toEqual([
      { wrongForm: "d'amoxiciline", correctForm: "d'amoxicilline" },
    ]);
  });
  it("learns nothing from a deletion or a stop word", () => {
    expect(extractCorrectionPairs("douleur très vive", "douleur vive")).toEqual([]);
    expect(extractCorrectionPairs("le patient", "la patient")).toEqual([]);
  });
});

describe("locateWatchedSpan", () => {
  const watch = { span: "prise d'amoxiciline", contextBefore: "Traitement : ", contextAfter: " matin et soir." };
  it.each([
    ["between its contexts", "Traitement : prise d'amoxicilline matin et soir.", "prise d'amoxicilline"],
    ["after its context when the end was retyped", "Traitement : prise d'amoxicilline", "prise d'amoxicilline"],
    ["unrelated text of another field", "Ordonnance : paracétamol 1 g, prise d'amoxiciline", null],
  ])("%s", (_label, window, expected) => {
    expect(locateWatchedSpan(watch, window)).toBe(expected);
  });
  it("compares a span that filled the field only with a text of its size", () => {
    const alone = { span: "diabéte", contextBefore: "", contextAfter: "" };
    expect(locateWatchedSpan(alone, "diabète")).toBe("diabète");
    expect(locateWatchedSpan(alone, `${"autre texte ".repeat(10)}diabète`)).toBeNull();
  });
});

describe("learner watch", () => {
  let read: WindowRead;
  let deps: ReturnType<typeof makeDeps>;
  const makeDeps = () => ({
    readWindow: vi.fn(async (): Promise<WindowRead> => read),
    record: vi.fn(async (_input: Parameters<LearnerDeps["record"]>[0]) => ({ id: "cor_1" })),
    remove: vi.fn(async (_id: string) => undefined),
    vocabulary: async () => [] as string[],
    notify: vi.fn((_pair: { wrongForm: string; correctForm: string }, _undo: () => void) => undefined),
    isDesktop: () => true,
    now: () => Date.now(),
  });
  const inserted = "Traitement : prise d'amoxiciline matin et soir.";

  beforeEach(() => {
    vi.useFakeTimers();
    read = { windowText: `Note. ${inserted}`, caretOffset: 6 + inserted.length };
    deps = makeDeps();
  });
  afterEach(() => vi.useRealTimers());

  it("records a retyped word after a second of quiet, once, and undoes it from the toast", async () => {
    const learner = createLearner(deps);
    learner.watchInjectedText(inserted);
    await vi.advanceTimersByTimeAsync(600);
    read = { ...read, windowText: read.windowText.replace("amoxiciline", "amoxicilline") };
    await vi.advanceTimersByTimeAsync(1_800);
    expect(deps.record).toHaveBeenCalledTimes(1);
    expect(deps.record).toHaveBeenCalledWith({
      wrongForm: "d'amoxiciline",
      correctForm: "d'amoxicilline",
      confirmed: false,
      source: "auto",
    });
    await vi.advanceTimersByTimeAsync(3_000);
    expect(deps.record).toHaveBeenCalledTimes(1);
    const undo = deps.notify.mock.calls[0]![1];
    undo();
    expect(deps.remove).toHaveBeenCalledWith("cor_1");
    learner.stop();
  });

  it("reads only around the watched span while it watches a long field", async () => {
    const learner = createLearner(deps);
    learner.watchInjectedText(inserted);
    await vi.advanceTimersByTimeAsync(1_000);
    const polls = deps.readWindow.mock.calls.slice(1);
    expect(polls.length).toBeGreaterThan(1);
    // The first read finds the span the host wrote; each poll asks for the
    // span and its contexts only, not the host's whole window.
    expect(deps.readWindow.mock.calls[0]).toEqual([]);
    for (const call of polls) expect(call).toEqual([watchReadReach(inserted)]);
    learner.stop();
  });

  it.each<[string, (current: WindowRead) => WindowRead | Error]>([
    // The same prescription, written in another patient's note: other words around it.
    [
      "the focus moved to another field",
      () => ({ windowText: `Autre patient, ordonnance du jour : prise d'amoxicilline matin et soir.`, caretOffset: 0 }),
    ],
    ["the text around the span is gone", () => ({ windowText: "Autre document sans rapport.", caretOffset: 0 })],
    ["the read failed", () => new Error("NO_FOCUSED_ELEMENT")],
  ])("stops when %s and learns nothing", async (_label, change) => {
    const learner = createLearner(deps);
    learner.watchInjectedText(inserted);
    await vi.advanceTimersByTimeAsync(400);
    const next = change(read);
    deps.readWindow.mockImplementation(async () => {
      if (next instanceof Error) throw next;
      return next;
    });
    await vi.advanceTimersByTimeAsync(400);
    const reads = deps.readWindow.mock.calls.length;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(deps.readWindow.mock.calls.length).toBe(reads);
    expect(deps.record).not.toHaveBeenCalled();
  });

  it("stops at the first poll at or after two minutes", async () => {
    const learner = createLearner(deps);
    learner.watchInjectedText(inserted);
    await vi.advanceTimersByTimeAsync(120_000);
    const reads = deps.readWindow.mock.calls.length;
    await vi.advanceTimersByTimeAsync(3_000);
    expect(deps.readWindow.mock.calls.length).toBe(reads);
  });

  it("learns nothing from a voice edit's own change, then watches what it wrote", async () => {
    // A change the learner would take for a misheard word if it came from the user's hands.
    const change = { anchorBefore: "prise d'", oldText: "amoxiciline", newText: "amoxicilline" };
    expect(extractCorrectionPairs(change.oldText, change.newText)).not.toEqual([]);
    read = { windowText: "Traitement : prise d'amoxicilline matin et soir.", caretOffset: 0 };
    const learner = createLearner(deps);
    learner.learnFromAppliedEdits([change]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(deps.record).not.toHaveBeenCalled();
    expect(deps.readWindow).toHaveBeenCalled();
    learner.stop();
  });

  it("does nothing off the desktop", async () => {
    const learner = createLearner({ ...deps, isDesktop: () => false });
    learner.watchInjectedText(inserted);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(deps.readWindow).not.toHaveBeenCalled();
  });
});
