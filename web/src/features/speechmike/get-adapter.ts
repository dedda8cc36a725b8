import { isDesktopApp } from "@/shared/session";
import type { SpeechMikeAdapter } from "./adapter";
import { NativeSpeechMikeAdapter } from "./native-adapter";
import { browserHid, WebHidSpeechMikeAdapter } from "./webhid-adapter";

export function createSpeechMikeAdapter(): SpeechMikeAdapter {
  return isDesktopApp() ? new NativeSpeechMikeAdapter() : new WebHidSpeechMikeAdapter();
}

let adapter: SpeechMikeAdapter | null = null;

/** The page's one adapter, made on first use. */
export function getSpeechMikeAdapter(): SpeechMikeAdapter {
  adapter ??= createSpeechMikeAdapter();
  return adapter;
}

export function isSpeechMikeSupported(): boolean {
  return isDesktopApp() || browserHid() !== null;
}
