// The partial transcript shown while the user speaks: one span that is
// replaced in place as the recognizer revises it, and that follows the edits
// made elsewhere in the document meanwhile.
import type { Editor } from "@tiptap/core";
import { Selection, type Transaction } from "@tiptap/pm/state";

const OWN_STEP = "tolvekLivePartial";

interface Range {
  from: number;
  to: number;
}

export class LivePartialTracker {
  private range: Range | null = null;

  get current(): Range | null {
    return this.range;
  }

  /** Keeps the range on the same text when something else changes the document. */
  follow(tr: Transaction): void {
    if (!this.range || !tr.docChanged || tr.getMeta(OWN_STEP)) return;
    const from = tr.mapping.map(this.range.from, 1);
    const to = tr.mapping.map(this.range.to, -1);
    this.range = to > from ? { from, to } : null;
  }

  show(editor: Editor, text: string | null): void {
    const { state } = editor;
    const tr = state.tr;
    if (!text) {
      if (!this.range) return;
      tr.delete(this.range.from, Math.min(this.range.to, tr.doc.content.size));
      this.range = null;
    } else {
      const node = state.schema.text(text, [state.schema.marks.livePartial!.create()]);
      if (this.range) {
        tr.replaceWith(this.range.from, this.range.to, node);
        this.range = { from: this.range.from, to: this.range.from + text.length };
      } else {
        // A selection is never replaced by what the recognizer hears: the
        // partial goes after it.
        tr.setSelection(Selection.near(tr.doc.resolve(tr.selection.to), -1));
        const from = tr.selection.from;
        tr.replaceSelectionWith(node, false);
        const to = tr.selection.from;
        this.range = { from: Math.max(from, to - text.length), to };
      }
    }
    tr.setMeta(OWN_STEP, true);
    tr.setMeta("addToHistory", false);
    editor.view.dispatch(tr);
  }

  /** The partial's text stays in the document as ordinary text; its place is forgotten. */
  release(tr: Transaction): void {
    if (!this.range) return;
    const to = Math.min(this.range.to, tr.doc.content.size);
    if (to > this.range.from) tr.removeMark(this.range.from, to, tr.doc.type.schema.marks.livePartial);
    this.range = null;
  }

  /** Removes the partial's text, as a replacement of the whole content would. */
  remove(tr: Transaction): void {
    if (!this.range) return;
    tr.delete(this.range.from, Math.min(this.range.to, tr.doc.content.size));
    this.range = null;
  }

  forget(): void {
    this.range = null;
  }
}
