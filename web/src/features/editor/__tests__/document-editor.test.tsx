import { act, fireEvent, render, screen } from "@testing-library/react";
import { TextSelection } from "@tiptap/pm/state";
import DOMPurify from "dompurify";
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { DocumentEditor, renderEditsAsDiffHtml, type DocumentEditorHandle, type DocumentEditorProps } from "../testing";

const FORMATTED =
  "<h1>Compte rendu</h1><p>Patient de <strong>45 ans</strong>, <em>fièvre</em> depuis hier.</p>" +
  "<ul><li><p>toux sèche</p></li><li><p>pas de <u>dyspnée</u></p></li></ul><h2>Conclusion</h2><ol><li><p>angine</p></li></ol>";

function mount(props: DocumentEditorProps = {}) {
  const ref = createRef<DocumentEditorHandle>();
  const view = render(<DocumentEditor ref={ref} {...props} />);
  const handle = ref.current!;
  const editor = handle.getEditor()!;
  /** Puts the caret (or a selection) around the given text of the document. */
  const select = (text: string, where: "before" | "after" | "around" = "around") => {
    let from = -1;
    editor.state.doc.descendants((node, pos) => {
      if (from < 0 && node.isText && node.text!.includes(text)) from = pos + node.text!.indexOf(text);
    });
    if (from < 0) throw new Error(`absent : ${text}`);
    const to = from + text.length;
    const [anchor, head] = where === "before" ? [from, from] : where === "after" ? [to, to] : [from, to];
    act(() => editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, anchor, head))));
  };
  /** A paste as the browser delivers it: an event whose clipboard holds these types. */
  const paste = (data: Record<string, string>) => {
    const event = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", {
      value: { types: Object.keys(data), getData: (type: string) => data[type] ?? "" },
    });
    act(() => {
      editor.view.dom.dispatchEvent(event);
    });
  };
  return { handle, editor, select, paste, view };
}

describe("DocumentEditor", () => {
  it("gives its body the role, label, test id and class, and reports every change with HTML and text", () => {
    const onChange = vi.fn();
    const { handle } = mount({ initialHtml: "<p>Bonjour</p>", onChange });
    const body = screen.getByTestId("document-page");
    expect(body).toHaveAttribute("role", "textbox");
    expect(body).toHaveAttribute("aria-multiline", "true");
    expect(body).toHaveAttribute("aria-label", "Contenu du document");
    expect(body).toHaveClass("tolvek-doc-content");
    act(() => handle.append("Suite"));
    expect(onChange).toHaveBeenLastCalledWith("<p>Bonjour</p><p>Suite</p>", "Bonjour\nSuite");
  });

  it("reads its text with block ends as newlines, and an empty body as empty", () => {
    const { handle } = mount({ initialHtml: FORMATTED });
    expect(handle.getPlainText()).toBe(
      "Compte rendu\nPatient de 45 ans, fièvre depuis hier.\ntoux sèche\npas de dyspnée\nConclusion\nangine",
    );
    expect(handle.isEmpty()).toBe(false);
    act(() => handle.applyHtml(""));
    expect(handle.getHtml()).toBe("<p></p>");
    expect(handle.isEmpty()).toBe(true);
  });

  describe("dictated text", () => {
    it("goes in at the caret word for word, with line breaks; an AI answer is read as Markdown", () => {
      const { handle, select } = mount({ initialHtml: "<p>Avant après</p>" });
      select("après", "before");
      act(() => handle.insertAtCaret("x < y & **z**\nligne "));
      expect(handle.getHtml()).toBe("<p>Avant x &lt; y &amp; **z**<br>ligne après</p>");
      act(() => handle.append("Synthèse **fébrile**", "markdown"));
      expect(handle.getHtml()).toContain("<p>Synthèse <strong>fébrile</strong></p>");
    });

    it("is appended at the end, into an empty body without leaving a blank paragraph", () => {
      const { handle } = mount();
      act(() => handle.append("Premier"));
      act(() => handle.append("Second"));
      act(() => handle.append(""));
      expect(handle.getHtml()).toBe("<p>Premier</p><p>Second</p>");
    });
  });

  describe("live partial", () => {
    it("stays one span where it first appeared when replaced several times, and goes when emptied", () => {
      const { handle, select } = mount({ initialHtml: "<p>Début fin</p>" });
      select(" fin", "before");
      for (const text of ["il", "il a", "il a de la", " il a de la fièvre"]) act(() => handle.setLivePartial(text));
      expect(handle.getHtml()).toBe(
        '<p>Début<span class="live-partial" data-testid="dictation-transcript-partial"> il a de la fièvre</span> fin</p>',
      );
      act(() => handle.setLivePartial(null));
      expect(handle.getHtml()).toBe("<p>Début fin</p>");
    });

    it("never deletes a selection: it goes after the selected text", () => {
      const { handle, select } = mount({ initialHtml: "<p>Une <strong>toux</strong> sèche</p>" });
      select("toux");
      act(() => handle.setLivePartial(" grasse"));
      expect(handle.getPlainText()).toBe("Une toux grasse sèche");
      expect(handle.getHtml()).toContain("<strong>toux</strong><span");
    });

    it("follows edits made before it, and stays as plain text once another insertion forgets it", () => {
      const { handle, editor, select } = mount({ initialHtml: "<p>Texte</p>" });
      select("Texte", "after");
      act(() => handle.setLivePartial(" dicté"));
      act(() => editor.view.dispatch(editor.state.tr.insertText("Mon ", 1)));
      act(() => handle.setLivePartial(" dicté ici"));
      expect(handle.getPlainText()).toBe("Mon Texte dicté ici");
      act(() => handle.append("Final"));
      expect(handle.getHtml()).toBe("<p>Mon Texte dicté ici</p><p>Final</p>");
    });
  });

  describe("live text into a formatted document", () => {
    it("adds only the new text and keeps the formatting", () => {
      const { handle } = mount({ initialHtml: FORMATTED });
      const seed = handle.getPlainText();
      act(() => handle.setLivePartial("et une"));
      act(() => handle.applyPlainText(`${seed} et une otite`));
      act(() => handle.setLivePartial("à droite"));
      expect(handle.getHtml()).toBe(
        FORMATTED.replace(
          "<p>angine</p>",
          '<p>angine et une otite<span class="live-partial" data-testid="dictation-transcript-partial">à droite</span></p>',
        ),
      );
      act(() => handle.applyPlainText(`${seed} et une otite à droite\n\nÀ revoir.`));
      expect(handle.getHtml()).toBe(
        FORMATTED.replace("<p>angine</p></li></ol>", "<p>angine et une otite à droite</p></li></ol><p>À revoir.</p>"),
      );
    });

    it("rebuilds the body from the text when the text does not continue it", () => {
      const { handle } = mount({ initialHtml: FORMATTED });
      act(() => handle.applyPlainText("Autre chose\n\nEn entier"));
      expect(handle.getHtml()).toBe("<p>Autre chose</p><p>En entier</p>");
    });
  });

  describe("proposals", () => {
    const proposal = (handle: DocumentEditorHandle) =>
      renderEditsAsDiffHtml(handle.getPlainText(), [{ anchorBefore: "", oldText: "fièvre", newText: "toux" }]);

    it("cancelling gives the HTML back byte for byte, formatting included", () => {
      const { handle } = mount({ initialHtml: FORMATTED });
      const before = handle.getHtml();
      act(() => handle.applyHtml(proposal(handle)));
      expect(screen.getByTestId("overlay-diff-removed")).toHaveTextContent("fièvre");
      expect(screen.getByTestId("overlay-diff-added")).toHaveTextContent("toux");
      // The page shows a proposal again on every retry: the snapshot stays the original one.
      act(() => handle.applyHtml(handle.getHtml()));
      act(() => handle.rejectDiffs());
      expect(handle.getHtml()).toBe(before);
    });

    it("validating keeps the inserted text and drops the deleted one", () => {
      const { handle } = mount({ initialHtml: FORMATTED });
      act(() => handle.applyHtml(proposal(handle)));
      act(() => handle.commitDiffs());
      expect(handle.getPlainText()).toContain("45 ans, toux depuis hier.");
      expect(handle.getHtml()).not.toMatch(/<(del|ins)/);
      // The next proposal starts from the validated document.
      act(() => handle.applyHtml(renderEditsAsDiffHtml(handle.getPlainText(), [{ anchorBefore: "", oldText: "toux", newText: "rhume" }])));
      const shown = handle.getHtml();
      act(() => handle.rejectDiffs());
      expect(handle.getHtml()).not.toBe(shown);
      expect(handle.getPlainText()).toContain("toux depuis hier.");
    });

    it.each([
      ["a word in a formatted paragraph", { anchorBefore: "", oldText: "fièvre", newText: "toux" }, FORMATTED.replace("fièvre", "toux")],
      ["a bold word", { anchorBefore: "", oldText: "45 ans", newText: "52 ans" }, FORMATTED.replace("45 ans", "52 ans")],
      ["a word removed from a list", { anchorBefore: "toux ", oldText: "sèche", newText: "" }, FORMATTED.replace("toux sèche", "toux ")],
      [
        "words added to a heading",
        { anchorBefore: "Compte rendu", oldText: "", newText: " final" },
        FORMATTED.replace("Compte rendu", "Compte rendu final"),
      ],
      [
        "a list item added after the last one",
        { anchorBefore: "", oldText: "angine", newText: "angine\nsinusite" },
        FORMATTED.replace("<li><p>angine</p></li>", "<li><p>angine</p></li><li><p>sinusite</p></li>"),
      ],
      [
        "a line added between two list items",
        { anchorBefore: "toux sèche\n", oldText: "", newText: "fébrile\n" },
        FORMATTED.replace("<li><p>toux sèche</p></li>", "<li><p>toux sèche</p></li><li><p>fébrile</p></li>"),
      ],
      [
        "a list item removed with its line",
        { anchorBefore: "", oldText: "pas de dyspnée\n", newText: "" },
        FORMATTED.replace("<li><p>pas de <u>dyspnée</u></p></li>", ""),
      ],
      [
        "the heading removed with its line",
        { anchorBefore: "", oldText: "Compte rendu\n", newText: "" },
        FORMATTED.replace("<h1>Compte rendu</h1>", ""),
      ],
      [
        "a paragraph added under the heading",
        { anchorBefore: "Compte rendu", oldText: "", newText: "\nConsultation du 3 mars" },
        FORMATTED.replace("</h1>", "</h1><p>Consultation du 3 mars</p>"),
      ],
      [
        "a space made a line break",
        { anchorBefore: "", oldText: "fièvre depuis", newText: "fièvre\ndepuis" },
        FORMATTED.replace("</em> depuis hier.</p>", "</em></p><p>depuis hier.</p>"),
      ],
      [
        "a line break made a space",
        { anchorBefore: "", oldText: "Conclusion\nangine", newText: "Conclusion angine" },
        FORMATTED.replace("<h2>Conclusion</h2><ol><li><p>angine</p></li></ol>", "<h2>Conclusion angine</h2>"),
      ],
    ])("validating %s keeps the formatting of the document", (_case, edit, expected) => {
      const { handle } = mount({ initialHtml: FORMATTED });
      act(() => handle.applyHtml(renderEditsAsDiffHtml(handle.getPlainText(), [edit])));
      act(() => handle.commitDiffs());
      expect(handle.getHtml()).toBe(expected);
    });

    it.each([
      // Kept, the Enter and the proposed line break both stay, as the screen showed them.
      [
        "validating",
        (handle: DocumentEditorHandle) => handle.commitDiffs(),
        "<li><p>angine</p></li><li><p></p></li><li><p>sinusite</p></li>",
      ],
      ["cancelling", (handle: DocumentEditorHandle) => handle.rejectDiffs(), "<li><p>angine</p></li>"],
    ])("%s after typing into the proposal keeps the typed words and the formatting, with no empty paragraph", (_case, settle, list) => {
      const { handle, editor } = mount({ initialHtml: FORMATTED });
      act(() =>
        handle.applyHtml(
          renderEditsAsDiffHtml(handle.getPlainText(), [{ anchorBefore: "", oldText: "angine", newText: "angine\nsinusite" }]),
        ),
      );
      // A word typed at the top, and Enter just before the proposed line: its block then holds only proposed text.
      act(() => editor.view.dispatch(editor.state.tr.insertText("Note : ", 1)));
      let proposed = -1;
      editor.state.doc.descendants((node, pos) => {
        if (proposed < 0 && node.marks.some((mark) => mark.type.name === "diffIns")) proposed = pos;
      });
      act(() => void editor.chain().setTextSelection(proposed).splitBlock().run());
      act(() => settle(handle));
      expect(handle.getHtml()).toBe(FORMATTED.replace("<h1>Compte", "<h1>Note : Compte").replace("<li><p>angine</p></li>", list));
    });

    it.each([
      ["validating", "frissons", (handle: DocumentEditorHandle) => handle.commitDiffs(), "<strong><em>frissons</em></strong> depuis hier"],
      ["validating", "hier", (handle: DocumentEditorHandle) => handle.commitDiffs(), "<em>frissons</em> depuis <strong>hier</strong>"],
      ["cancelling", "hier", (handle: DocumentEditorHandle) => handle.rejectDiffs(), "<em>fièvre</em> depuis <strong>hier</strong>"],
      ["cancelling", "frissons", (handle: DocumentEditorHandle) => handle.rejectDiffs(), "<em>fièvre</em> depuis hier"],
    ])("%s after putting « %s » in bold keeps the user's bold where its text stays", (_case, bolded, settle, expected) => {
      const { handle, editor, select } = mount({ initialHtml: FORMATTED });
      act(() =>
        handle.applyHtml(renderEditsAsDiffHtml(handle.getPlainText(), [{ anchorBefore: "", oldText: "fièvre", newText: "frissons" }])),
      );
      select(bolded);
      act(() => void editor.chain().toggleBold().run());
      act(() => settle(handle));
      expect(handle.getHtml()).toBe(FORMATTED.replace("<em>fièvre</em> depuis hier", expected));
    });

    it("cancelling after the user changed the proposal drops only the proposed text", () => {
      const { handle, editor } = mount({ initialHtml: FORMATTED });
      act(() => handle.applyHtml(proposal(handle)));
      act(() => editor.view.dispatch(editor.state.tr.insertText("Note : ", 1)));
      act(() => handle.rejectDiffs());
      expect(handle.getPlainText()).toMatch(/^Note : Compte rendu/);
      expect(handle.getPlainText()).toContain("fièvre depuis hier.");
      expect(handle.getPlainText()).not.toContain("toux depuis");
    });
  });

  it("keeps the selection across a replacement of the content", () => {
    const { handle, editor, select } = mount({ initialHtml: "<p>Début</p><p>Milieu</p><p>Fin du texte</p>" });
    select("du texte");
    act(() => handle.applyHtml("<p>Début modifié</p><p>Milieu</p><p>Fin du texte</p>", { preserveSelection: true }));
    const { from, to } = editor.state.selection;
    expect(editor.state.doc.textBetween(from, to)).toBe("du texte");
  });

  describe("HTML from outside", () => {
    const HOSTILE =
      '<p onclick="alert(1)">Texte <img src="x" onerror="window.__hit=1"><a href="javascript:alert(1)">lien</a>' +
      '<a href="https://exemple.fr">sûr</a></p><script>window.__hit=1</script><iframe src="https://exemple.fr"></iframe>';

    const withContent = (act_: (mounted: ReturnType<typeof mount>) => void) => () => {
      const mounted = mount();
      act_(mounted);
      return mounted;
    };

    it.each<[string, () => ReturnType<typeof mount>]>([
      ["loaded", () => mount({ initialHtml: HOSTILE })],
      ["applied", withContent(({ handle }) => act(() => handle.applyHtml(HOSTILE)))],
      ["pasted", withContent(({ paste }) => paste({ "text/html": HOSTILE, "text/plain": "Texte" }))],
    ])("is sanitized when %s", (_label, load) => {
      // What the sanitizer is given, so that the editor's own parsing cannot pass for it.
      const sanitized: string[] = [];
      DOMPurify.addHook("uponSanitizeElement", (_node, data) => void sanitized.push(data.tagName));
      let mounted: ReturnType<typeof mount>;
      try {
        mounted = load();
      } finally {
        DOMPurify.removeAllHooks();
      }
      expect(sanitized).toEqual(expect.arrayContaining(["script", "img", "iframe"]));
      const html = mounted.handle.getHtml();
      expect(html).toContain("Texte");
      expect(html).not.toMatch(/onclick|onerror|<img|<script|<iframe|javascript:/i);
      expect(html).toContain('href="https://exemple.fr"');
      expect(mounted.editor.view.dom.querySelector("img, script, iframe")).toBeNull();
      expect((window as { __hit?: number }).__hit).toBeUndefined();
    });

    // Clinical notations as dictated and as pasted plain text: `formatted` is
    // the HTML a paste gives when only Markdown markup is lost; otherwise
    // (and always for a dictation) the text lands as it stands.
    it.each<{ text: string; formatted?: string }>([
      { text: "TA 12*8*3 mmHg" },
      { text: "3/4 de comprimé" },
      { text: "TA < 14, Taille > 1,80 m" },
      { text: "Taille > 1,80 m <et> poids, TA 12*8*3 mmHg" },
      { text: "# 3 comprimés", formatted: "<h1>3 comprimés</h1>" },
      { text: "dossier_patient_2 et _urgent_", formatted: "<p>dossier_patient_2 et <em>urgent</em></p>" },
      { text: "**fébrile** depuis hier", formatted: "<p><strong>fébrile</strong> depuis hier</p>" },
      { text: "~38,5 °C, ~~annulé~~" },
      { text: "| Poids | Taille |\n|---|---|\n| 70 | 1,80 |" },
      { text: "C:\\dossiers\\patient \\* 2" },
      { text: "1. Paracétamol\n2. Ibuprofène", formatted: "<ol><li><p>Paracétamol</p></li><li><p>Ibuprofène</p></li></ol>" },
      { text: "- Paracétamol", formatted: "<ul><li><p>Paracétamol</p></li></ul>" },
      { text: "&lt; 5 et <b>gras</b>" },
    ])("$text: dictated word for word, pasted formatted only when nothing but markup is lost", ({ text, formatted }) => {
      const dictated = mount();
      act(() => dictated.handle.insertAtCaret(text));
      expect(dictated.handle.getPlainText()).toBe(text);
      dictated.view.unmount();

      const pasted = mount();
      pasted.paste({ "text/plain": text });
      if (formatted) expect(pasted.handle.getHtml()).toBe(formatted);
      else expect(pasted.handle.getPlainText()).toBe(text);
    });

    it("reads pasted plain text as Markdown, inline where it lands", () => {
      const { handle, paste, select } = mount({ initialHtml: "<p>Avant après</p>" });
      select("après", "before");
      paste({ "text/plain": "**gras** " });
      expect(handle.getHtml()).toBe("<p>Avant <strong>gras</strong> après</p>");
    });
  });

  describe("toolbar", () => {
    it.each([
      [false, ["Gras", "Italique", "Souligné", "Liste à puces", "Liste numérotée", "Annuler", "Rétablir"], 2],
      [true, ["Gras", "Liste à puces", "Liste numérotée", "Annuler", "Rétablir"], 0],
    ])("compact %s shows its buttons", (compact, labels, separators) => {
      mount({ compact });
      const toolbar = screen.getByRole("toolbar", { name: "Mise en forme" });
      expect(Array.from(toolbar.querySelectorAll("button")).map((button) => button.getAttribute("aria-label"))).toEqual(labels);
      expect(toolbar.querySelectorAll('[role="separator"]')).toHaveLength(separators);
    });

    it("formats the selection, shows the state, and undoes and redoes", () => {
      const { handle, select } = mount({ initialHtml: "<p>Un mot</p>" });
      const button = (name: string) => screen.getByRole("button", { name });
      expect(button("Annuler")).toBeDisabled();
      expect(button("Rétablir")).toBeDisabled();
      select("mot");
      fireEvent.click(button("Gras"));
      expect(handle.getHtml()).toBe("<p>Un <strong>mot</strong></p>");
      expect(button("Gras")).toHaveAttribute("aria-pressed", "true");
      fireEvent.click(button("Annuler"));
      expect(handle.getHtml()).toBe("<p>Un mot</p>");
      expect(button("Rétablir")).toBeEnabled();
      fireEvent.click(button("Rétablir"));
      expect(handle.getHtml()).toBe("<p>Un <strong>mot</strong></p>");
    });
  });

  it.each([
    [{ compact: true }, "Écrivez ou dictez…"],
    [{}, "Commencez à écrire, ou dictez…"],
    [{ placeholder: "Dictez une consigne" }, "Dictez une consigne"],
  ])("shows the placeholder for %o, and follows a change of it", (props, text) => {
    const { view } = mount();
    view.rerender(<DocumentEditor {...props} />);
    expect(view.container.querySelector("[data-placeholder]")).toHaveAttribute("data-placeholder", text);
  });
});
