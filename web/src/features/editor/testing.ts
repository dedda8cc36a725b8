// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { splitWordTokens, DIFF_TOKEN_LIMIT, type DiffOperation } from "./diff-words";
export { acceptDiffMarkup, rejectDiffMarkup } from "./diff-markup";
export type { DocumentEditorProps } from "./document-editor";
