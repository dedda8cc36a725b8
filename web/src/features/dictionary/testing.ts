// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { correctionFromServer, dictionaryErrorMessage } from "./model";
export { useCorrections, OldEntryKeptError } from "./hooks";
export { DictionaryPage } from "./dictionary-page";
