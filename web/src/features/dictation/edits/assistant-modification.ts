// The assistant-edit block is read by the history too, so it lives in the shared library.
export { ASSISTANT_MODIFICATION_MARKER, formatAssistantModification, parseAssistantModification } from "@/shared/lib";
