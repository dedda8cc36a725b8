import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CLIPBOARD_NOT_RESTORED_TEXT, type EditInput } from "@/features/dictation";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { editsReport } from "./edits-report";
import {
  buildEditPreview,
  captureDeepTextContext,
  confirmEditsWithPreview,
  deepTextResultOverlayText,
  deepTextResultToast,
  isDeepTextFailure,
  isEditInstruction,
  parseVoiceConfirmation,
  runDeepTextEdit,
  summarizeEdits,
  type ApplyEditsReport,
  type ConfirmHooks,
  type DeepTextCapture,
  type EditPlacement,
  type ShownPassage,
} from "@/features/deep-text";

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

describe("preview and summary", () => {
  const many = Array.from({ length: 14 }, (_, i) => edit(`mot${i}`, `MOT${i}`));

  it("previews 12 edits and counts the others in the summary", () => {
    const items = buildEditPreview(many, many.map((e) => e.oldText).join(" "), []);
    expect(items.map((item) => item.index)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    const lines = summarizeEdits(many).split("\n");
    expect(lines).toHaveLength(13);
    expect(lines[0]).toBe("« mot0 » → « MOT0 »");
    expect(lines[12]).toBe("+2 autres, non appliquées");
    expect(summarizeEdits(many.slice(0, 13)).split("\n")[12]).toBe("+1 autre, non appliquée");
  });

  it("summarises each kind, cuts long texts and ignores inert edits", () => {
    expect(summarizeEdits([edit("", "")])).toBe("Aucune modification");
    expect(summarizeEdits([edit("", "ajout", "x"), edit("retiré", ""), edit("a".repeat(250), "b")])).toBe(
      `+ « ajout »\n− « retiré »\n« ${"a".repeat(200)}… » → « b »`,
    );
  });

  it("shows the context where the host places the edit, cut at 180 characters, and flags an edit it does not place", () => {
    const before = "x".repeat(200);
    // The host places the first edit on the second "cible", near the caret.
    const placements: EditPlacement[] = [
      { index: 0, start: 210, end: 215 },
      { index: 1, reason: "NOT_FOUND" },
    ];
    const [located, missing] = buildEditPreview(
      [edit("cible", "CIBLE"), edit("absent", "x", "ancre ")],
      `${before}  cible ${before.slice(0, 1)} cible   suite`,
      placements,
    );
    expect(located).toMatchObject({
      kind: "replace",
      context: `${"x".repeat(171)} cible x `,
      contextTruncated: true,
      contextAfter: " suite",
      contextAfterTruncated: false,
    });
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
  const shownPassage = { text: windowText, caretOffset: 20 };
  const report = editsReport;
  const proposing = (edits: EditInput[], origin: "edits" | "guard-rejected" = "edits") => ({
    proposeEdits: vi.fn(async () => ({ edits, origin })),
  });
  /** The host places every edit, except those named. */
  const placing = (...refused: number[]) =>
    vi.fn(async (edits: EditInput[]): Promise<EditPlacement[]> =>
      edits.map((_, index) => (refused.includes(index) ? { index, reason: "NOT_FOUND" } : { index, start: 0, end: 1 })),
    );

  it("asks the host where the preview's edits land, and writes only those it placed, in the shown passage", async () => {
    const edits = [
      edit("hyperkaliémie", "hypokaliémie", "Kaliémie : "),
      edit("introuvable", "x"),
      ...Array.from({ length: 12 }, () => edit("demain", "lundi")),
    ];
    const plan = placing(1);
    const apply = vi.fn(async (sent: EditInput[], _window: ShownPassage) =>
      report({ applied: 1, total: sent.length, skipped: [{ index: 1, reason: "OVERLAP" }] }),
    );
    const learn = vi.fn();
    const confirm = vi.fn(async () => true);
    const result = await runDeepTextEdit(capture, " remplace ", { assistant: proposing(edits), plan, apply, learn, confirm });
    expect(plan).toHaveBeenCalledWith(edits.slice(0, 12), shownPassage);
    // The preview is given every proposal, to count those beyond it, and the host's placements.
    expect(confirm).toHaveBeenCalledWith(edits, { windowText, caret: 20, placements: await plan.mock.results[0]!.value });
    const [sent, passage] = apply.mock.calls[0]!;
    expect(sent.map((e) => e.oldText)).toEqual(["hyperkaliémie", ...Array.from({ length: 10 }, () => "demain")]);
    expect(passage).toEqual(shownPassage);
    expect(learn).toHaveBeenCalledWith(sent.filter((_, i) => i !== 1));
    expect(result.status).toBe("applied");
    expect(deepTextResultOverlayText(result)).toBe("⚠ 1 modification · 13 non appliquées");
    expect(isDeepTextFailure(result)).toBe(true);
    expect(deepTextResultToast(result)?.title).toBe("Modification partielle");
  });

  it("counts proposals beyond the preview as not applied", async () => {
    const edits = Array.from({ length: 14 }, (_, i) => edit(`mot${i}`, `MOT${i}`));
    const apply = vi.fn(async (sent: EditInput[]) => report({ applied: sent.length, total: sent.length }));
    const result = await runDeepTextEdit(capture, "x", { assistant: proposing(edits), plan: placing(), apply });
    expect(apply.mock.calls[0]![0]).toHaveLength(12);
    expect(deepTextResultOverlayText(result)).toBe("⚠ 12 modifications · 2 non appliquées");
    expect(deepTextResultToast(result)?.description).toBe("2 modifications sur 14 n’ont pas été appliquées : vérifiez le texte.");
  });

  it("says an edit whose result the host could not see may be written, and names it", async () => {
    const learn = vi.fn();
    const apply = async () => report({ applied: 1, total: 2, error: "EDIT_CHECK_FAILED: x", uncertain: 0 });
    const result = await runDeepTextEdit(capture, "x", {
      assistant: proposing([edit("5,9", "6,1"), edit("demain", "lundi")]),
      plan: placing(),
      apply,
      learn,
    });
    expect(result.status).toBe("uncertain");
    expect(deepTextResultOverlayText(result)).toBe("⚠ Résultat incertain — vérifiez le texte");
    expect(deepTextResultOverlayText(result)).not.toContain("inchangé");
    expect(deepTextResultToast(result)?.description).toBe(
      "Tolvek n’a pas pu vérifier « 5,9 » → « 6,1 » : elle a peut-être été écrite. Vérifiez le texte avant de la refaire. 1 autre modification a été appliquée.",
    );
    expect(isDeepTextFailure(result)).toBe(true);
    expect(learn).not.toHaveBeenCalled();
  });

  it.each<{ name: string; fields: Partial<ApplyEditsReport>; title: string | null; says: string[] }>([
    { name: "the field shows it, the clipboard is back", fields: { applied: 1 }, title: null, says: [] },
    {
      name: "the field shows it, the clipboard is not back",
      fields: { applied: 1, delivery: "left-on-clipboard", clipboardRestored: false },
      title: "Presse-papiers non restauré",
      says: ["La modification a été écrite.", CLIPBOARD_NOT_RESTORED_TEXT],
    },
    {
      name: "unseen, its text left on the clipboard",
      fields: { error: "EDIT_CHECK_FAILED: x", uncertain: 0, delivery: "left-on-clipboard", clipboardRestored: false },
      title: "Modification à vérifier",
      says: [
        "elle a peut-être été écrite",
        "Le texte de cette modification est resté dans le presse-papiers.",
        CLIPBOARD_NOT_RESTORED_TEXT,
      ],
    },
    {
      name: "unseen, a clipboard manager took it and the clipboard is back",
      fields: { error: "EDIT_CHECK_FAILED: x", uncertain: 0, delivery: "unconfirmed", clipboardRestored: true },
      title: "Modification à vérifier",
      says: ["elle a peut-être été écrite"],
    },
  ])("says what the edit's paste did to the clipboard: $name", async ({ fields, title, says }) => {
    const result = await runDeepTextEdit(capture, "x", {
      assistant: proposing([edit("5,9", "6,1")]),
      plan: placing(),
      apply: async () => report(fields),
    });
    const toast = deepTextResultToast(result);
    expect(toast?.title ?? null).toBe(title);
    for (const part of says) expect(toast?.description).toContain(part);
    if (!says.includes(CLIPBOARD_NOT_RESTORED_TEXT)) expect(toast?.description ?? "").not.toContain(CLIPBOARD_NOT_RESTORED_TEXT);
    if (fields.clipboardRestored !== false) expect(toast?.description ?? "").not.toContain("presse-papiers");
  });

  it("learns nothing when the host stopped on an error", async () => {
    const learn = vi.fn();
    const apply = async () => report({ applied: 1, total: 2, error: "SELECT_FAILED" });
    await runDeepTextEdit(capture, "x", {
      assistant: proposing([edit("5,9", "6,1"), edit("demain", "lundi")]),
      plan: placing(),
      apply,
      learn,
    });
    expect(learn).toHaveBeenCalledWith([]);
  });

  it.each<[string, Partial<ApplyEditsReport>, string]>([
    [
      "a target change comes before the error",
      { skipped: [{ index: 0, reason: "TARGET_CHANGED" }], error: "READ_FAILED" },
      "target-changed",
    ],
    ["an error without a target change", { error: "REFOCUS_FAILED: x" }, "failed"],
    ["nothing written, no error", { skipped: [{ index: 0, reason: "NOT_FOUND" }] }, "nothing-applied"],
    ["everything written", { applied: 1 }, "applied"],
  ])("classifies the report: %s", async (_label, fields, status) => {
    const result = await runDeepTextEdit(capture, "x", {
      assistant: proposing([edit("5,9", "6,1")]),
      plan: placing(),
      apply: async () => report(fields),
    });
    expect(result.status).toBe(status);
  });

  it.each<[string, Parameters<typeof runDeepTextEdit>[2], string]>([
    ["no edits", { assistant: proposing([]) }, "no-edits"],
    ["the guard refused", { assistant: proposing([], "guard-rejected") }, "failed"],
    ["the preview was cancelled", { assistant: proposing([edit("5,9", "6")]), plan: placing(), confirm: async () => false }, "cancelled"],
    ["the host places none of them", { assistant: proposing([edit("5,9", "6")]), plan: placing(0) }, "nothing-applied"],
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

describe("the host's planning and applying commands", () => {
  let fake: FakeBridge;
  afterEach(() => fake.uninstall());

  it("plans and applies on the captured passage", async () => {
    fake = installFakeBridge({
      handlers: {
        plan_text_edits: () => [{ index: 0, start: 11, end: 24 }],
        apply_text_edits: () => editsReport({ applied: 1 }),
      },
    });
    const windowText = "Kaliémie : hyperkaliémie à 5,9.";
    const capture: DeepTextCapture = { context: { window: windowText, caret: 5 }, mode: "atspi", preview: windowText };
    const proposed = edit("hyperkaliémie", "hypokaliémie", "Kaliémie : ");
    const result = await runDeepTextEdit(capture, "x", {
      assistant: { proposeEdits: async () => ({ edits: [proposed], origin: "edits" as const }) },
    });
    expect(result.status).toBe("applied");
    const window = { text: windowText, caretOffset: 5 };
    expect(fake.calls.map((call) => [call.name, call.args])).toEqual([
      ["plan_text_edits", { edits: [proposed], window }],
      ["apply_text_edits", { edits: [proposed], window }],
    ]);
  });
});

describe("captureDeepTextContext", () => {
  let fake: FakeBridge;
  afterEach(() => fake.uninstall());

  it.each<[string, () => unknown, () => unknown, object]>([
    [
      "a caret read",
      () => ({ windowText: "Texte  lu", caretOffset: 3, fieldLen: 9, mode: "atspi", target: "" }),
      () => null,
      { ok: true, captured: { context: { window: "Texte  lu", caret: 3 }, preview: "Texte lu" } },
    ],
    [
      "a blank field without selection",
      () => ({ windowText: "  \n", caretOffset: 0, fieldLen: 3, mode: "m", target: "" }),
      () => ({ selectionText: null, hasSelection: false, clipboardRestored: true, mode: "clipboard-copy" }),
      { ok: false, failure: "no-content" },
    ],
    [
      "an unreadable field with a selection",
      () => {
        throw new Error("DEEP_TEXT_READ_UNSUPPORTED_FIELD");
      },
      () => ({ selectionText: "choisi", hasSelection: true, clipboardRestored: true, mode: "clipboard-copy" }),
      { ok: true, captured: { context: { window: "choisi" }, mode: "clipboard-copy" } },
    ],
    [
      "an unreadable field, no selection",
      () => {
        throw new Error("DEEP_TEXT_READ_UNSUPPORTED_FIELD");
      },
      () => ({ selectionText: null, hasSelection: false, clipboardRestored: true, mode: "clipboard-copy" }),
      { ok: false, failure: "unreadable-field" },
    ],
    [
      "a failed copy",
      () => {
        throw new Error("NO_FOCUSED_ELEMENT: x");
      },
      () => {
        throw new Error("COPY_KEY_FAILED: x");
      },
      { ok: false, failure: "read-failed" },
    ],
  ])("%s", async (_label, caret, selection, expected) => {
    fake = installFakeBridge({ handlers: { read_caret_window: caret, read_selection_clipboard: selection } });
    await expect(captureDeepTextContext()).resolves.toMatchObject(expected);
  });
});
