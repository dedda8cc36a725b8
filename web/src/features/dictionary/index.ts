// The user's dictionary: corrections and vocabulary terms, their API, hooks
// and the "/dictionary" page.
export { correctionsApi, vocabularyApi } from "./api";
