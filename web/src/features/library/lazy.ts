// The library's pages, loaded with their routes.
export { TemplatesPage } from "./pages/templates-page";
export { TextShortcutsPage } from "./pages/text-shortcuts-page";
