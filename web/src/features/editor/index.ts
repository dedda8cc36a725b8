// The document editor: the rich-text body of a document with its handle and
// toolbar, the word diff and the anchored edits shown as a diff.
export { DocumentEditor, type DocumentEditorHandle } from "./document-editor";
export { diffWords } from "./diff-words";
export { renderEditsAsDiffHtml } from "./diff-markup";
export { sanitizeEditorHtml } from "./sanitize";
export { parseEditorContent } from "./editor-content";
