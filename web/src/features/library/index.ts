// The library: templates and text shortcuts, their local store per storage
// scope, the repositories that choose between the account and this computer,
// the offer of this computer's items to an account, and the pages.
import { registerLibraryFeature } from "./data-moves";

registerLibraryFeature();

export {
  TEMPLATE_DOCUMENT_TYPES,
  DEFAULT_TEMPLATE_DOCUMENT_TYPE,
  documentTypeLabel,
  resolveTemplate,
  newLocalId,
  fromServerTemplate,
  fromServerShortcut,
  type TemplateRecord,
  type TextShortcut,
  type TemplateInput,
  type TemplatePatch,
  type TextShortcutInput,
  type TextShortcutPatch,
  type ResolvedTemplate,
} from "./model";
export { parseLibrarySnapshot, emptySnapshot, type LocalLibrarySnapshot } from "./snapshot";
export { localLibraryStore, LocalLibraryStore, LOCAL_LIBRARY_FILE, LIBRARY_SNAPSHOT_KEY } from "./local-library-store";
export { templateRepository, textShortcutRepository, type TemplateRepository, type TextShortcutRepository } from "./repositories";
export { libraryPromotionStore, promoteLocalLibrary, type PromotionResult } from "./promotion";
export { useTemplates, useTextShortcuts, useLocalLibraryPromotion } from "./hooks";
export { registerLibraryFeature } from "./data-moves";
export { TemplateEditor, type TemplateEditorProps } from "./template-editor";
export { TemplateDialog, type TemplateDialogProps } from "./template-dialog";
export { TextShortcutDialog, type TextShortcutDialogProps } from "./text-shortcut-dialog";
export { LocalLibraryPromoteDialog } from "./promote-dialog";
export { TemplatesPage } from "./pages/templates-page";
export { TextShortcutsPage } from "./pages/text-shortcuts-page";
