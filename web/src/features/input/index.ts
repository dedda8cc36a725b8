// The user's keys and SpeechMike buttons turned into dictation actions: the
// push-to-talk machine, the shortcut bindings (system-wide on the desktop,
// in the window elsewhere) and the SpeechMike bindings.
export type { UnifiedPushToTalk } from "./binding-context";
export { useUnifiedPushToTalk } from "./use-unified-push-to-talk";
export { useShortcutBindings } from "./use-shortcut-bindings";
export { useSpeechMikeBindings, type SpeechMikeBindingOptions } from "./use-speechmike-bindings";
