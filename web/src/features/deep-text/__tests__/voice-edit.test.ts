import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { EditInput } from "@/features/dictation";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import {
  buildEditPreview,
  captureDeepTextContext,
  confirmEditsWithPreview,
  deepTextResultOverlayText,
  deepTextResultToast,
  isDeepTextFailure,
  isEditInstruction,
  locateDeepTextEdit,
  parseVoiceConfirmation,
  runDeepTextEdit,
  summarizeEdits,
  type ApplyEditsReport,
  type ConfirmHooks,
  type DeepTextCapture,
} from "@/features/deep-text/testing";

const edit = (oldText: string, newText: string, anchorBefore = ""): EditInput => ({ anchorBefore, oldText, newText });

describe("isEditInstruction", () => {
  it.each([
    ["remplace hyperkaliémie par hypokaliémie", true],
    ["Euh, alors remplace 10 par 20", true],
    ["corrige les fautes", true],
    ["change la conclusion", true],
    ["mets à jour le traitement", true],
    ["ajoute une phrase à la fin", true],
    ["dans la conclusion mets surveillance", true],
    ["écris 5 mg au lieu de 10 mg", true],
    ["Supprimer la dernière phrase.", true],
    ["Mode assistant remplace A par B", true],
    ["change", false],
    ["euh, alors, bon", false],
    ["", false],
    ["Patient vu ce jour pour douleurs thoraciques.", false],
    ["on met en place une antibiothérapie par amoxicilline", false],
    ["On met en route un traitement par bêtabloquant.", false],
    ["Retirer la sonde demain.", false],
    ["Enlever les fils à J10.", false],
  ])("%j → %s", (text, expected) => {
    expect(isEditInstruction(text)).toBe(expected);
  });
});

describe("locateDeepTextEdit", () => {
  const text = "Bilan : hypokaliémie à 3,1. Traitement : 100 mg de spironolactone.";
  it.each<[string, string, EditInput, number | undefined, [number, number] | null]>([
    ["old text verbatim after its anchor", text, edit("3,1", "3,4", "hypokaliémie à "), undefined, [23, 26]],
    ["old text absent: never placed by the anchor alone", text, edit("hyperkaliémie", "hypokaliémie", "Bilan : "), undefined, null],
    ["10 mg is not found inside 100 mg", text, edit("10 mg", "20 mg"), undefined, null],
    ["10 mg is not found inside 110 mg", "dose 110 mg", edit("10 mg", "20 mg"), undefined, null],
    ["case, quotes and spacing fold", "Patient en état d’alerte  Modérée.", edit("état d'alerte modérée", "état stable"), undefined, [11, 33]],
    ["a passage far from the old text in spelling is not searched loosely", "Il dit : « L’ÉTAT   EST STABLE »", edit("l'état est stable", "x"), undefined, null],
    ["CR LF in the text, LF in the edit", "ligne un\r\nligne deux", edit("un\nligne", "1\nligne"), undefined, [6, 15]],
    ["a misheard anchor still places the old text", text, edit("100 mg", "50 mg", "Traitemant : "), undefined, [41, 47]],
    ["an anchor that matches nothing refuses the edit", text, edit("100 mg", "50 mg", "zzzz wwww qqqq "), undefined, null],
    ["two occurrences: the one nearest the caret", "TA 12/8. Puis TA 14/9. Fin TA 12/8.", edit("TA 12/8", "TA 13/8"), 34, [27, 34]],
    ["two occurrences at the same distance: not found", "aaaa TA xx TA bbbb", edit("TA", "PA"), 9, null],
    ["two occurrences without a caret: the first", "TA puis TA", edit("TA", "PA"), undefined, [0, 2]],
    ["an insertion after its anchor", "Examen normal. Conclusion :", edit("", " RAS", "Conclusion :"), undefined, [27, 27]],
    ["an insertion without anchor", "abc", edit("", "x"), undefined, null],
  ])("%s", (_label, source, candidate, caret, expected) => {
    const range = locateDeepTextEdit(source, candidate, caret);
    expect(range && [range.start, range.end]).toEqual(expected);
  });

  it("counts a character outside the BMP as two units", () => {
    const source = "😀 dose 10 mg";
    expect(locateDeepTextEdit(source, edit("10 mg", "20 mg"))).toEqual({ start: 8, end: 13 });
  });
});

describe("preview and summary", () => {
  const many = Array.from({ length: 14 }, (_, i) => edit(`mot${i}`, `MOT${i}`));

  it("previews 12 edits and counts the others in the summary", () => {
    const items = buildEditPreview(many, many.map((e) => e.oldText).join(" "));
    expect(items.map((item) => item.index)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    const lines = summarizeEdits(many).split("\n");
    expect(lines).toHaveLength(13);
    expect(lines[0]).toBe("« mot0 » → « MOT0 »");
    expect(lines[12]).toBe("+2 autres");
    expect(summarizeEdits(many.slice(0, 13)).split("\n")[12]).toBe("+1 autre");
  });

  it("summarises each kind, cuts long texts and ignores inert edits", () => {
    expect(summarizeEdits([edit("", "")])).toBe("Aucune modification");
    expect(summarizeEdits([edit("", "ajout", "x"), edit("retiré", ""), edit("a".repeat(250), "b")])).toBe(
      `+ « ajout »\n− « retiré »\n« ${"a".repeat(200)}… » → « b »`,
    );
  });

  it("shows the located context, cut at 180 characters, and flags an edit that is not in the text", () => {
    const before = "x".repeat(200);
    const [located, missing] = buildEditPreview([edit("cible", "CIBLE"), edit("absent", "x", "ancre ")], `${before}  cible   suite`);
    expect(located).toMatchObject({ kind: "replace", context: `${"x".repeat(179)} `, contextTruncated: true, contextAfter: " suite", contextAfterTruncated: false });
    expect(located!.notFound).toBeUndefined();
    expect(missing).toMatchObject({ context: "ancre ", contextAfter: "", notFound: true });
  });
});

describe("parseVoiceConfirmation", () => {
  it.each([
    ["Applique", "confirm"],
    ["ok c'est bon", "confirm"],
    ["Annulez !", "cancel"],
    ["non laisse", "cancel"],
    ["oui… annule", null],
    ["peut-être", null],
    ["validé", "confirm"],
  ])("%j → %s", (text, expected) => {
    expect(parseVoiceConfirmation(text)).toBe(expected);
  });
});

describe("confirmEditsWithPreview", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function hooks(overrides: Partial<ConfirmHooks> = {}) {
    const log: string[] = [];
    const base: ConfirmHooks = {
      summarize: () => "résumé",
      showPreview: (summary) => void log.push(`show ${summary}`),
      hidePreview: () => void log.push("hide"),
      armKeys: () => () => log.push("disarm keys"),
      timeoutMs: 15_000,
      ...overrides,
    };
    return { log, hooks: base };
  }

  it("cancels after the time-out and takes every listener down", async () => {
    const { log, hooks: h } = hooks({ armBus: () => () => log.push("disarm bus") });
    const answer = confirmEditsWithPreview([edit("a", "b")], h);
    await vi.advanceTimersByTimeAsync(15_000);
    await expect(answer).resolves.toBe(false);
    expect(log).toEqual(["show résumé", "disarm bus", "disarm keys", "hide"]);
  });

  it("takes the first decision, ignores later ones and disarms a late arming at once", async () => {
    let decideByKey: (d: "confirm" | "cancel") => void = () => undefined;
    let resolveVoice: (disarm: () => void) => void = () => undefined;
    const { log, hooks: h } = hooks({
      armKeys: (decide) => {
        decideByKey = decide;
        return () => log.push("disarm keys");
      },
      armVoice: () => new Promise((resolve) => (resolveVoice = resolve)),
    });
    const answer = confirmEditsWithPreview([edit("a", "b")], h);
    await vi.advanceTimersByTimeAsync(0);
    decideByKey("confirm");
    decideByKey("cancel");
    await expect(answer).resolves.toBe(true);
    resolveVoice(() => log.push("disarm voice"));
    await vi.advanceTimersByTimeAsync(0);
    expect(log).toEqual(["show résumé", "disarm keys", "hide", "disarm voice"]);
  });

  it("counts a preview that cannot be shown as a cancellation", async () => {
    const { log, hooks: h } = hooks({ showPreview: () => Promise.reject(new Error("overlay absent")) });
    await expect(confirmEditsWithPreview([edit("a", "b")], h)).resolves.toBe(false);
    expect(log).toEqual(["hide"]);
  });
});

describe("runDeepTextEdit", () => {
  const windowText = "Kaliémie : hyperkaliémie à 5,9. Contrôle demain.";
  const capture: DeepTextCapture = { context: { window: windowText, caret: 20 }, mode: "atspi", preview: windowText };
  const report = (fields: Partial<ApplyEditsReport>): ApplyEditsReport => ({ applied: 0, total: 1, mode: "m", target: "", skipped: [], error: null, ...fields });
  const proposing = (edits: EditInput[], origin: "edits" | "guard-rejected" = "edits") => ({ proposeEdits: vi.fn(async () => ({ edits, origin })) });

  it("applies only what the preview showed and placed, and learns only from what was written", async () => {
    const edits = [edit("hyperkaliémie", "hypokaliémie", "Kaliémie : "), edit("introuvable", "x"), ...Array.from({ length: 12 }, () => edit("demain", "lundi"))];
    const apply = vi.fn(async (sent: EditInput[]) => report({ applied: 1, total: sent.length, skipped: [{ index: 1, reason: "OVERLAP" }] }));
    const learn = vi.fn();
    const confirm = vi.fn(async () => true);
    const result = await runDeepTextEdit(capture, " remplace ", { assistant: proposing(edits), apply, learn, confirm });
    expect((confirm.mock.calls[0] as unknown as [EditInput[]])[0]).toHaveLength(12);
    const sent = apply.mock.calls[0]![0];
    expect(sent.map((e) => e.oldText)).toEqual(["hyperkaliémie", ...Array.from({ length: 10 }, () => "demain")]);
    expect(learn).toHaveBeenCalledWith(sent.filter((_, i) => i !== 1));
    expect(result.status).toBe("applied");
    expect(deepTextResultOverlayText(result)).toBe("⚠ 1 modification · 11 non appliquées");
    expect(isDeepTextFailure(result)).toBe(true);
    expect(deepTextResultToast(result)?.title).toBe("Modification partielle");
  });

  it("learns nothing when the host stopped on an error", async () => {
    const learn = vi.fn();
    const apply = async () => report({ applied: 1, total: 2, error: "SELECT_FAILED" });
    await runDeepTextEdit(capture, "x", { assistant: proposing([edit("5,9", "6,1"), edit("demain", "lundi")]), apply, learn });
    expect(learn).toHaveBeenCalledWith([]);
  });

  it.each<[string, Partial<ApplyEditsReport>, string]>([
    ["a target change comes before the error", { skipped: [{ index: 0, reason: "TARGET_CHANGED" }], error: "READ_FAILED" }, "target-changed"],
    ["an error without a target change", { error: "SELECT_FAILED: x" }, "failed"],
    ["nothing written, no error", { skipped: [{ index: 0, reason: "NOT_FOUND" }] }, "nothing-applied"],
    ["everything written", { applied: 1 }, "applied"],
  ])("classifies the report: %s", async (_label, fields, status) => {
    const result = await runDeepTextEdit(capture, "x", { assistant: proposing([edit("5,9", "6,1")]), apply: async () => report(fields) });
    expect(result.status).toBe(status);
  });

  it.each<[string, Parameters<typeof runDeepTextEdit>[2], string]>([
    ["no edits", { assistant: proposing([]) }, "no-edits"],
    ["the guard refused", { assistant: proposing([], "guard-rejected") }, "failed"],
    ["the preview was cancelled", { assistant: proposing([edit("5,9", "6")]), confirm: async () => false }, "cancelled"],
    ["the assistant failed", { assistant: { proposeEdits: () => Promise.reject(new TypeError("Failed to fetch")) } }, "failed"],
  ])("answers without writing when %s", async (_label, options, status) => {
    const apply = vi.fn();
    const result = await runDeepTextEdit(capture, "x", { ...options, apply });
    expect(result.status).toBe(status);
    expect(apply).not.toHaveBeenCalled();
  });

  it("needs an instruction", async () => {
    await expect(runDeepTextEdit(capture, "  ")).resolves.toEqual({ status: "empty-instruction", applied: 0 });
  });
});

describe("captureDeepTextContext", () => {
  let fake: FakeBridge;
  afterEach(() => fake.uninstall());

  it.each<[string, () => unknown, () => unknown, object]>([
    ["a caret read", () => ({ windowText: "Texte  lu", caretOffset: 3, fieldLen: 9, mode: "atspi", target: "" }), () => null, { ok: true, captured: { context: { window: "Texte  lu", caret: 3 }, preview: "Texte lu" } }],
    ["a blank field without selection", () => ({ windowText: "  \n", caretOffset: 0, fieldLen: 3, mode: "m", target: "" }), () => ({ selectionText: null, hasSelection: false, clipboardRestored: true, mode: "clipboard-copy" }), { ok: false, failure: "no-content" }],
    ["an unreadable field with a selection", () => { throw new Error("DEEP_TEXT_READ_UNSUPPORTED_FIELD"); }, () => ({ selectionText: "choisi", hasSelection: true, clipboardRestored: true, mode: "clipboard-copy" }), { ok: true, captured: { context: { window: "choisi" }, mode: "clipboard-copy" } }],
    ["an unreadable field, no selection", () => { throw new Error("DEEP_TEXT_READ_UNSUPPORTED_FIELD"); }, () => ({ selectionText: null, hasSelection: false, clipboardRestored: true, mode: "clipboard-copy" }), { ok: false, failure: "unreadable-field" }],
    ["a failed copy", () => { throw new Error("NO_FOCUSED_ELEMENT: x"); }, () => { throw new Error("COPY_KEY_FAILED: x"); }, { ok: false, failure: "read-failed" }],
  ])("%s", async (_label, caret, selection, expected) => {
    fake = installFakeBridge({ handlers: { read_caret_window: caret, read_selection_clipboard: selection } });
    await expect(captureDeepTextContext()).resolves.toMatchObject(expected);
  });
});
