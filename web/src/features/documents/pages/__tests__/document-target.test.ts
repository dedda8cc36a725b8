import { describe, expect, it, vi } from "vitest";
import { acceptDiffMarkup, rejectDiffMarkup } from "@/features/editor/testing";
import type { DocumentRecord } from "../../model";
import { createDocumentPageTarget, type PendingProposals, type TargetEditor } from "../document-target";

/** An editor holding a text and its HTML; what dictation puts in it is appended to both. */
function fakeEditor(text: string, html: string) {
  const body = { text, html };
  const editor: TargetEditor = {
    getPlainText: () => body.text,
    getHtml: () => body.html,
    isEmpty: () => body.text.trim() === "",
    append: (added) => {
      body.text += added;
      body.html += `<p>${added}</p>`;
    },
    insertAtCaret: () => undefined,
    setLivePartial: () => undefined,
    applyPlainText: (replaced) => {
      body.text = replaced;
      body.html = `<p>${replaced}</p>`;
    },
  };
  return { editor, body };
}

function setup(editor: TargetEditor | null, record: Partial<DocumentRecord> = {}) {
  const proposals: PendingProposals[] = [];
  const autosave = vi.fn();
  const requestTitle = vi.fn();
  const target = createDocumentPageTarget({
    documentId: "d1",
    editor: () => editor,
    record: () => ({
      id: "d1",
      documentType: "tolvek",
      title: "Sans titre",
      textContent: "",
      htmlContent: "<p></p>",
      createdAt: "",
      updatedAt: "",
      status: "draft",
      ...record,
    }),
    autosave,
    requestTitle,
    propose: (next) => proposals.push(next),
    observationLabel: "Consultation ambiante",
    activities: { startLiveActivity: () => "live", completeLiveActivity: vi.fn(), failLiveActivity: vi.fn() },
  });
  return { target, proposals, autosave, requestTitle };
}

const FORMATTED = "<h2>Motif</h2><p>Toux <strong>fébrile</strong> depuis trois jours.</p><ul><li><p>Paracétamol</p></li></ul>";

describe("the document page's handle", () => {
  it.each([
    ["append", (t: ReturnType<typeof setup>["target"]) => t.append("Suite."), "append", "Motif\nSuite."],
    ["fill", (t: ReturnType<typeof setup>["target"]) => t.fill("Nouveau texte."), "fill", "Nouveau texte."],
  ] as const)("%s writes through the editor, saves, and asks for a title", (_name, act, phase, text) => {
    const { editor, body } = fakeEditor("Motif\n", "<p>Motif</p>");
    const { target, autosave, requestTitle } = setup(editor);
    act(target);
    expect(body.text).toBe(text);
    expect(autosave).toHaveBeenCalledOnce();
    expect(requestTitle).toHaveBeenCalledExactlyOnceWith(phase);
  });

  it("proposes edits over the text they were placed in, under their label", () => {
    const { editor } = fakeEditor("Fièvre à 39.", "<p>Fièvre à 39.</p>");
    const { target, proposals, autosave } = setup(editor);
    const edits = [{ anchorBefore: "", oldText: "Fièvre", newText: "Toux" }];
    target.proposeDiffs(edits, "remplace fièvre par toux");
    expect(proposals).toEqual([{ instruction: "remplace fièvre par toux", edits, baselineText: "Fièvre à 39." }]);
    expect(autosave).not.toHaveBeenCalled();
  });

  it("fills an empty document with an observation, and titles it", () => {
    const { editor, body } = fakeEditor("\u00a0", "<p></p>");
    const { target, proposals, requestTitle } = setup(editor);
    target.insertObservation("  Examen clinique normal.  ");
    expect(body.text).toBe("Examen clinique normal.");
    expect(proposals).toEqual([]);
    expect(requestTitle).toHaveBeenCalledWith("fill");
  });

  it("proposes an observation as an addition after a written document: kept, it adds; cancelled, the document is as it was", () => {
    const { editor, body } = fakeEditor("Motif\nToux fébrile depuis trois jours.\nParacétamol", FORMATTED);
    const { target, proposals } = setup(editor);
    target.insertObservation("Examen normal.\n\nPas de signe de gravité.");
    expect(body.html).toBe(FORMATTED);
    expect(proposals).toHaveLength(1);
    const [proposal] = proposals;
    expect(proposal!.instruction).toBe("Consultation ambiante");
    expect(proposal!.edits.every((edit) => edit.oldText === "")).toBe(true);
    expect(proposal!.diffHtml).not.toContain("<del");

    // The editor gives back its snapshot on cancel; the markup alone leaves only the emptied paragraphs.
    expect(rejectDiffMarkup(proposal!.diffHtml!).replaceAll("<p></p>", "")).toBe(FORMATTED);
    expect(acceptDiffMarkup(proposal!.diffHtml!)).toBe(`${FORMATTED}<p>Examen normal.</p><p>Pas de signe de gravité.</p>`);
  });

  it("before the editor exists, reads the loaded record", () => {
    expect(setup(null, { htmlContent: "<p>Bilan</p>", textContent: "Bilan" }).target.isEmpty()).toBe(false);
    expect(setup(null).target.isEmpty()).toBe(true);
    expect(setup(null, { textContent: "Bilan" }).target.getPlainText()).toBe("Bilan");
  });
});
