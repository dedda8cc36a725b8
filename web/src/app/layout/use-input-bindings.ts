import { publishConfirmBus } from "@/features/deep-text";
import {
  useShortcutBindings,
  useSpeechMikeBindings,
  useUnifiedPushToTalk,
  type SpeechMikeBindingOptions,
  type UnifiedPushToTalk,
} from "@/features/input";
import type { LayoutOutletContext } from "./layout-context";

/** The layout's push-to-talk machine, over the dictation's real start. */
export function useLayoutPushToTalk(start: () => Promise<void>, stop: () => void): UnifiedPushToTalk {
  return useUnifiedPushToTalk(start, stop);
}

/**
 * The user’s keys and SpeechMike buttons, mounted once with the main layout.
 */
// The SpeechMike's confirm and cancel buttons answer a voice edit's preview.
const SPEECHMIKE_OPTIONS: SpeechMikeBindingOptions = { publishConfirm: publishConfirmBus };

export function useInputBindings(context: LayoutOutletContext): void {
  useShortcutBindings(context);
  useSpeechMikeBindings(context, SPEECHMIKE_OPTIONS);
}
