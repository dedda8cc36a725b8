// The user's keys and SpeechMike buttons turned into dictation actions: the
// push-to-talk machine, the shortcut bindings (system-wide on the desktop,
// in the window elsewhere) and the SpeechMike bindings.
export {
  PTT_HOLD_MS,
  PTT_STOP_ABSORB_MS,
  pushToTalkTransition,
  createPushToTalkMachine,
  type PushToTalkState,
  type PushToTalkEvent,
  type PushToTalkEffect,
  type PushToTalkMachine,
  type PushToTalkOptions,
} from "./push-to-talk";
export { toAccelerator, matchesShortcut, type ShortcutKeyEvent } from "./shortcuts";
export {
  SHORTCUT_ACTION_TITLES,
  createShortcutRegistrar,
  type GlobalShortcutAction,
  type ShortcutPlugin,
  type ShortcutRegistration,
  type ShortcutRegistrar,
} from "./shortcut-registrar";
export type { BindingContext, UnifiedPushToTalk } from "./binding-context";
export { useUnifiedPushToTalk } from "./use-unified-push-to-talk";
export { useShortcutBindings } from "./use-shortcut-bindings";
export { useSpeechMikeBindings, type ConfirmDecision, type SpeechMikeBindingOptions } from "./use-speechmike-bindings";
