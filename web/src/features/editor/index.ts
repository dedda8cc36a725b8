// The document editor: the rich-text body of a document with its handle and
// toolbar, the word diff and the anchored edits shown as a diff.
export {
  DocumentEditor,
  EMPTY_EDITOR_HTML,
  DEFAULT_EDITOR_LABEL,
  type DocumentEditorHandle,
  type DocumentEditorProps,
  type ApplyHtmlOptions,
} from "./document-editor";
export { DocumentEditorToolbar, type DocumentEditorToolbarProps } from "./toolbar";
export { diffWords, splitWordTokens, DIFF_TOKEN_LIMIT, type DiffOperation, type DiffKind, type DiffWordsOptions } from "./diff-words";
export { renderEditsAsDiffHtml, acceptDiffMarkup, rejectDiffMarkup } from "./diff-markup";
export { sanitizeEditorHtml, EDITOR_ALLOWED_TAGS, EDITOR_ALLOWED_ATTRIBUTES } from "./sanitize";
export { parseEditorContent, pastedTextDocument, type TextReading } from "./editor-content";
export { DEFAULT_PLACEHOLDER, COMPACT_PLACEHOLDER } from "./extensions";
export { LIVE_PARTIAL_TEST_ID } from "./marks";
