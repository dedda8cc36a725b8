// The user's dictionary: corrections and vocabulary terms, their API, hooks
// and the "/dictionary" page.
export {
  correctionFromServer,
  termFromServer,
  dictionaryErrorMessage,
  DICTIONARY_UNAVAILABLE,
  type Correction,
  type CorrectionInput,
  type VocabularyTerm,
} from "./model";
export { correctionsApi, vocabularyApi, type CorrectionsApi, type VocabularyApi } from "./api";
export { useCorrections, useVocabulary, useDictionaryList, OldEntryKeptError, CORRECTIONS_LOAD_FAILED, VOCABULARY_LOAD_FAILED, type DictionaryList } from "./hooks";
export { DictionaryPage } from "./dictionary-page";
