export { APP_VERSION, BUILD_REVISION, BUILT_AT, BUILD_LABEL } from "./build-info";
export { useMediaQuery, matchesMediaQuery } from "./media-query";
export { displayNameOf, type NamedPerson } from "./display-name";
export { safeLocalStorage } from "./safe-storage";
export { htmlToPlainText, escapeHtml, plainTextToHtml } from "./html-text";
export { isEffectiveEdit, locateEdit, normalizeForMatch, type EditInput, type TextRange, type NormalizedText } from "./locate-edit";
export { ASSISTANT_MODIFICATION_MARKER, formatAssistantModification, parseAssistantModification } from "./assistant-modification";
export { errorText } from "./error-text";
export { truncatePreview } from "./preview-text";
