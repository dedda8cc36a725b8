// The rich-text body of a document and the handle through which dictation
// writes into it.
import type { Editor } from "@tiptap/core";
import { Slice, type Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Selection } from "@tiptap/pm/state";
import { EditorContent, useEditor } from "@tiptap/react";
import { useEffect, useImperativeHandle, useRef, type ReactNode, type Ref } from "react";
import { htmlToPlainText, plainTextToHtml } from "@/shared/lib";
import { mergeClasses } from "@/shared/ui";
import { documentHtml, documentPlainText } from "./block-cache";
import {
  appendPlainText,
  carryMarks,
  hasMark,
  insertableContent,
  isBlankDocument,
  lastTextblockEnd,
  insertedTextDocument,
  parseEditorContent,
  pastedTextDocument,
  rewriteTextInPlace,
  selectionAcross,
  type TextReading,
} from "./editor-content";
import { documentEditorExtensions, editorPlaceholder } from "./extensions";
import { LivePartialTracker } from "./live-partial";
import { DIFF_DEL_MARK, DIFF_INS_MARK, resolveProposal, type ProposalSide } from "./proposal-resolution";
import { sanitizeEditorHtml, toEditorSource } from "./sanitize";
import { DocumentEditorToolbar } from "./toolbar";
import "./editor.css";

export const EMPTY_EDITOR_HTML = "<p></p>";
export const DEFAULT_EDITOR_LABEL = "Contenu du document";

export interface ApplyHtmlOptions {
  /** Maps the current selection onto the new content instead of losing it. */
  preserveSelection?: boolean;
}

export interface DocumentEditorHandle {
  /** The underlying editor, or null before it exists. */
  getEditor(): Editor | null;
  /** Inserts text at the selection, with focus, word for word unless read as Markdown; nothing for an empty text. */
  insertAtCaret(text: string, reading?: TextReading): void;
  /** Inserts text at the end of the document, with focus, word for word unless read as Markdown; nothing for an empty text. */
  append(text: string, reading?: TextReading): void;
  /** Shows, replaces (text) or removes (empty or null) the partial transcript. */
  setLivePartial(text: string | null): void;
  /** The document's text, block ends as newlines; before the editor exists, that of the initial HTML. */
  getPlainText(): string;
  getHtml(): string;
  /** The body is blank. */
  isEmpty(): boolean;
  /** Replaces the content by the HTML (sanitized), reporting the change. */
  applyHtml(html: string, options?: ApplyHtmlOptions): void;
  /** The document becomes the text, reporting the change. */
  applyPlainText(text: string): void;
  /** Keeps the proposed changes shown in the document. */
  commitDiffs(): void;
  /** Drops the proposed changes shown in the document. */
  rejectDiffs(): void;
  /** One undo step, with focus. */
  undo(): void;
}

export interface DocumentEditorProps {
  /** The content the editor starts with; later content goes in through the handle's applyHtml. */
  initialHtml?: string;
  /** Called on every change of the document. */
  onChange?: (html: string, text: string) => void;
  placeholder?: string;
  editable?: boolean;
  /** The phone layout. */
  compact?: boolean;
  /** Rendered above the body. */
  titleSlot?: ReactNode;
  "aria-label"?: string;
  className?: string;
  ref?: Ref<DocumentEditorHandle>;
}

const DIFF_MARKS = [DIFF_DEL_MARK, DIFF_INS_MARK];

/**
 * The document as it was before a proposal was shown in it, and as the
 * proposal showed it: cancelling an untouched proposal gives the first back
 * node for node, formatting included.
 */
interface ProposalSnapshot {
  before: ProseMirrorNode;
  shown: ProseMirrorNode;
}

function contentAttributes(label: string, compact: boolean): Record<string, string> {
  return {
    class: mergeClasses("tolvek-doc-content", compact && "tolvek-doc-content-compact"),
    role: "textbox",
    "aria-multiline": "true",
    "aria-label": label,
    "data-testid": "document-page",
  };
}

export function DocumentEditor({
  initialHtml,
  onChange,
  placeholder,
  editable = true,
  compact = false,
  titleSlot,
  "aria-label": ariaLabel = DEFAULT_EDITOR_LABEL,
  className,
  ref,
}: DocumentEditorProps) {
  const onChangeRef = useRef(onChange);
  const placeholderRef = useRef(editorPlaceholder(placeholder, compact));
  const trackerRef = useRef(new LivePartialTracker());
  const snapshotRef = useRef<ProposalSnapshot | null>(null);
  const initialHtmlRef = useRef(initialHtml);
  const editorRef = useRef<Editor | null>(null);

  useEffect(() => {
    onChangeRef.current = onChange;
  }, [onChange]);

  const editor = useEditor(
    {
      extensions: documentEditorExtensions(() => placeholderRef.current),
      content: toEditorSource(initialHtmlRef.current ?? ""),
      contentType: "markdown",
      editable,
      shouldRerenderOnTransaction: false,
      editorProps: {
        attributes: contentAttributes(ariaLabel, compact),
        transformPastedHTML: sanitizeEditorHtml,
        clipboardTextParser: (text, _context, plain) => {
          const current = editorRef.current;
          // Shift-paste asks for the text as it is: null leaves it to the view's own parsing.
          if (plain || !current) return null as unknown as Slice;
          return Slice.maxOpen(pastedTextDocument(current, text).content);
        },
      },
      onTransaction: ({ transaction }) => trackerRef.current.follow(transaction),
      // Every keystroke reports the whole document: read block by block, so
      // that only the block it changed is serialised again.
      onUpdate: ({ editor: changed }) => {
        const doc = changed.state.doc;
        onChangeRef.current?.(documentHtml(doc), documentPlainText(doc));
      },
    },
    [],
  );
  useEffect(() => {
    editorRef.current = editor;
  }, [editor]);

  useEffect(() => {
    placeholderRef.current = editorPlaceholder(placeholder, compact);
    if (!editor || editor.isDestroyed) return;
    editor.setOptions({ editorProps: { ...editor.options.editorProps, attributes: contentAttributes(ariaLabel, compact) } });
    // The placeholder is a decoration: an empty transaction redraws it.
    editor.view.dispatch(editor.state.tr);
  }, [editor, placeholder, compact, ariaLabel]);

  useEffect(() => {
    if (editor && !editor.isDestroyed && editor.isEditable !== editable) editor.setEditable(editable);
  }, [editor, editable]);

  useImperativeHandle(ref, (): DocumentEditorHandle => {
    const tracker = trackerRef.current;
    const live = () => (editor && !editor.isDestroyed ? editor : null);

    const replaceContent = (source: string, options: ApplyHtmlOptions = {}) => {
      const current = live();
      if (!current) return;
      tracker.forget();
      const before = current.state.doc;
      const { anchor, head } = current.state.selection;
      const tr = current.state.tr.replaceWith(0, before.content.size, parseEditorContent(current, source).content);
      if (options.preserveSelection) selectionAcross(before, tr, anchor, head);
      current.view.dispatch(tr);
    };

    const insertText = (text: string, where: "caret" | "end", reading: TextReading = "text") => {
      const current = live();
      if (!current || text === "") return;
      const parsed = insertedTextDocument(current, text, reading);
      const doc = current.state.doc;
      const chain = current
        .chain()
        .focus()
        .command(({ tr }) => {
          tracker.release(tr);
          return true;
        });
      if (where === "caret") chain.insertContent(insertableContent(parsed));
      else if (isBlankDocument(doc)) chain.insertContentAt(lastTextblockEnd(doc), insertableContent(parsed));
      else chain.insertContentAt(doc.content.size, parsed.content);
      chain.run();
    };

    // A proposal is drawn over the plain text: what is kept of it goes into
    // the document as it was before, word by word, so that headings, lists
    // and bold stay, including the user's own edits of the proposal and the
    // marks the user gave meanwhile. An untouched proposal dropped gives the
    // document back node for node.
    const settleProposal = (keep: ProposalSide) => {
      const current = live();
      if (!current) return;
      const snapshot = snapshotRef.current;
      snapshotRef.current = null;
      const shown = current.state.doc;
      tracker.forget();
      const whole = (content: ProseMirrorNode) => current.state.tr.replaceWith(0, shown.content.size, content.content);
      if (snapshot && keep === "deleted" && shown.eq(snapshot.shown)) {
        current.view.dispatch(whole(snapshot.before));
        return;
      }
      const resolved = resolveProposal(shown, keep);
      if (snapshot) {
        const tr = whole(snapshot.before);
        if (rewriteTextInPlace(tr, documentPlainText(resolved))) {
          carryMarks(tr, resolved);
          current.view.dispatch(tr);
          return;
        }
      }
      current.view.dispatch(whole(resolved));
    };

    const handle: DocumentEditorHandle = {
      getEditor: () => live(),
      insertAtCaret: (text, reading) => insertText(text, "caret", reading),
      append: (text, reading) => insertText(text, "end", reading),
      setLivePartial(text) {
        const current = live();
        if (current) tracker.show(current, text);
      },
      getPlainText() {
        const current = live();
        return current ? documentPlainText(current.state.doc) : htmlToPlainText(initialHtmlRef.current);
      },
      getHtml: () => {
        const current = live();
        return current ? documentHtml(current.state.doc) : EMPTY_EDITOR_HTML;
      },
      isEmpty: () => handle.getPlainText().trim() === "",
      applyHtml(html, options) {
        const current = live();
        if (!current) return;
        const before = current.state.doc;
        const hadProposal = hasMark(before, DIFF_MARKS);
        replaceContent(html || EMPTY_EDITOR_HTML, options);
        const shown = current.state.doc;
        const previous = snapshotRef.current;
        if (!hasMark(shown, DIFF_MARKS)) snapshotRef.current = null;
        else if (!hadProposal) snapshotRef.current = { before, shown };
        else snapshotRef.current = previous && { before: previous.before, shown };
      },
      applyPlainText(text) {
        const current = live();
        if (!current) return;
        snapshotRef.current = null;
        // Text that only continues the document is added to it: the
        // formatting already there stays. Anything else rebuilds the body.
        const tr = current.state.tr;
        tracker.remove(tr);
        const existing = documentPlainText(tr.doc);
        const wanted = text.replace(/\r\n/g, "\n");
        if (existing.trim() === "" || !wanted.startsWith(existing) || hasMark(tr.doc, DIFF_MARKS)) {
          replaceContent(plainTextToHtml(text));
          return;
        }
        appendPlainText(tr, wanted.slice(existing.length));
        if (!tr.docChanged) return;
        tr.setSelection(Selection.near(tr.doc.resolve(lastTextblockEnd(tr.doc)), -1));
        current.view.dispatch(tr);
      },
      commitDiffs: () => settleProposal("inserted"),
      rejectDiffs: () => settleProposal("deleted"),
      undo() {
        live()?.chain().focus().undo().run();
      },
    };
    return handle;
  }, [editor]);

  return (
    <div className={mergeClasses("tolvek-doc-editor flex min-h-0 flex-col", className)}>
      <DocumentEditorToolbar editor={editor} compact={compact} />
      {titleSlot}
      <EditorContent editor={editor} className="tolvek-doc-body min-h-0 flex-1" />
    </div>
  );
}
