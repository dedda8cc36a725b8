import { act } from "@testing-library/react";
import { TextSelection } from "@tiptap/pm/state";
import { createRef } from "react";
import { render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { DocumentEditor, type DocumentEditorHandle } from "../testing";

const DOCUMENT =
  "<h2>Consultation</h2><p>Patient de <strong>45 ans</strong>, <em>fièvre</em> depuis hier.</p>" +
  "<ul><li><p>toux sèche</p></li><li><p>pas de dyspnée</p></li></ul><hr><p>Conclusion : angine</p>";

/** The text of every text block, read over the whole document at each call. */
function wholeText(handle: DocumentEditorHandle): string {
  const lines: string[] = [];
  handle.getEditor()!.state.doc.descendants((node) => {
    if (!node.isTextblock) return true;
    lines.push(node.textBetween(0, node.content.size, "\n", "\n"));
    return false;
  });
  return lines.join("\n");
}

describe("the document's HTML and text, read block by block", () => {
  // Each edit changes one block (or the blocks around it) and keeps the
  // others: a block kept from before must never stand for one that changed.
  const edits: Array<[string, (handle: DocumentEditorHandle) => void]> = [
    ["a letter typed in a bold passage", (h) => typeAfter(h, "45 ans", " et demi")],
    ["a letter typed in a list item", (h) => typeAfter(h, "toux sèche", "e")],
    ["a paragraph centred", (h) => h.getEditor()!.chain().setTextSelection(posOf(h, "Conclusion")).setTextAlign("center").run()],
    ["a word turned italic", (h) => h.getEditor()!.chain().setTextSelection(rangeOf(h, "angine")).toggleItalic().run()],
    ["a paragraph split in two", (h) => h.getEditor()!.chain().setTextSelection(posOf(h, "depuis")).splitBlock().run()],
    ["two blocks joined", (h) => h.getEditor()!.chain().setTextSelection(posOf(h, "depuis")).joinBackward().run()],
    ["a block deleted", (h) => h.getEditor()!.chain().setTextSelection(rangeOf(h, "Consultation")).deleteSelection().run()],
    ["the same text again after an undo", (h) => h.undo()],
  ];

  it("reports after every edit what the whole document reads", () => {
    const onChange = vi.fn();
    const ref = createRef<DocumentEditorHandle>();
    render(<DocumentEditor ref={ref} initialHtml={DOCUMENT} onChange={onChange} />);
    const handle = ref.current!;
    for (const [what, edit] of edits) {
      onChange.mockClear();
      act(() => edit(handle));
      const editor = handle.getEditor()!;
      expect(onChange, what).toHaveBeenCalled();
      expect(onChange.mock.lastCall, what).toEqual([editor.getHTML(), wholeText(handle)]);
      expect(handle.getHtml(), what).toBe(editor.getHTML());
      expect(handle.getPlainText(), what).toBe(wholeText(handle));
    }
  });
});

function rangeOf(handle: DocumentEditorHandle, text: string): { from: number; to: number } {
  let from = -1;
  handle.getEditor()!.state.doc.descendants((node, pos) => {
    if (from < 0 && node.isText && node.text!.includes(text)) from = pos + node.text!.indexOf(text);
  });
  if (from < 0) throw new Error(`absent : ${text}`);
  return { from, to: from + text.length };
}

const posOf = (handle: DocumentEditorHandle, text: string) => rangeOf(handle, text).from;

function typeAfter(handle: DocumentEditorHandle, text: string, typed: string) {
  const editor = handle.getEditor()!;
  const at = rangeOf(handle, text).to;
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, at)).insertText(typed));
}
