// The dictionary's page, loaded with its route.
export { DictionaryPage } from "./dictionary-page";
