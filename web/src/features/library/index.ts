// The library: templates and text shortcuts, their local store per storage
// scope, the repositories that choose between the account and this computer,
// the offer of this computer's items to an account, and the pages.
import { registerLibraryFeature } from "./data-moves";

registerLibraryFeature();

export { resolveTemplate, type TemplateRecord, type ResolvedTemplate } from "./model";
export { useTemplates, useTextShortcuts } from "./hooks";
export { TemplateDialog } from "./template-dialog";
export { TextShortcutDialog } from "./text-shortcut-dialog";
export { LocalLibraryPromoteDialog } from "./promote-dialog";
