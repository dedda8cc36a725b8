// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { fromServerTemplate } from "./model";
export { localLibraryStore, LocalLibraryStore } from "./local-library-store";
export { templateRepository, textShortcutRepository } from "./repositories";
export { libraryPromotionStore, promoteLocalLibrary } from "./promotion";
export { TemplatesPage } from "./pages/templates-page";
export { TextShortcutsPage } from "./pages/text-shortcuts-page";
