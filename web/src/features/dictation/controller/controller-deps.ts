// What the classic dictation's controller is given and what it answers. The
// page wires the real pieces (page-controller.ts); tests wire fakes.
import type { OverlayState } from "@/features/overlay";
import type { AppSettings, SettingsState } from "@/features/settings";
import type { ToastOptions } from "@/shared/ui";
import type { TextInjector } from "../injection/text-injector";
import type { DictationMode } from "@/shared/model";
import type { Occupant } from "@/shared/model";
import type { RecordingOrchestrator } from "../session/orchestrator";
import type { Delivery } from "./delivery";
import type { PostProcessResult } from "./post-process";
import type { DictationSound } from "./sounds";
import type { DictationStreamOptions } from "./streams";

/** What a later voice-edit flow plugs in; without it there is never a capture to work on. */
export interface DeepTextHooks {
  takeCaptureState(): { kind: "active"; text: string } | { kind: "expired" } | { kind: "none" };
  preCapture(): void;
  abort(): void;
  isEditInstruction(text: string): boolean;
  finish(instruction: string): Promise<{ outcome: string; edits?: unknown[] } | null>;
  /** Told of text just written into another application, which the user may now retype. */
  watchInjected(text: string): void;
}

export const NO_DEEP_TEXT: DeepTextHooks = {
  takeCaptureState: () => ({ kind: "none" }),
  preCapture: () => undefined,
  abort: () => undefined,
  isEditInstruction: () => false,
  finish: async () => null,
  watchInjected: () => undefined,
};

export interface DictationStreams {
  /** Opens the microphone ahead of the start, keeping what it hears for it; `abandon` closes it. */
  openAhead(deviceId: string | null): void;
  start(options: DictationStreamOptions): Promise<void>;
  finish(mode?: "voice_dictation"): Promise<string>;
  /** Closes the microphone after an error and transcribes what the server holds of the recording. */
  finishAfterError(): Promise<string>;
  /** Stops the capture and drops the server recording: nothing of it will be transcribed. */
  abandon(): Promise<void>;
  lastRecordId(): string | null;
  /** The last transcript is only the part the server managed. */
  lastTranscriptIncomplete(): boolean;
}

export interface ControllerDeps {
  streams: DictationStreams;
  injector: TextInjector;
  orchestrator: Pick<RecordingOrchestrator, "startInApp" | "startOutOfApp" | "stop" | "getLiveInAppClassic" | "getActivity">;
  delivery: Delivery;
  postProcessDictation(input: {
    recordId: string | null;
    mode: DictationMode;
    rawText: string;
    incomplete?: boolean;
  }): Promise<PostProcessResult>;
  archive(input: { text: string; recordId: string | null; mode: DictationMode }): Promise<unknown>;
  settings: { getState(): Pick<SettingsState, keyof AppSettings | "setMode" | "toggleMode"> };
  isAppFocused(): boolean;
  caretInjection(): boolean;
  requestSteal(occupant: Occupant, resume: () => void): void;
  toast(options: ToastOptions): unknown;
  play(sound: DictationSound): void;
  overlay: {
    push(state: OverlayState): void;
    level(level: number): void;
    flashError(state: OverlayState, message: string): void;
    flashDelivery(state: OverlayState, notice: { message: string; detail?: string }): Promise<void>;
    notifyMode(state: OverlayState): void;
  };
  systemAudio: { duck(mode: AppSettings["systemAudioMode"]): void; restore(): void };
  deepText?: DeepTextHooks;
  documentErrorMessage(error: unknown): string;
}

export interface DictationController {
  start(): Promise<void>;
  stop(): Promise<void>;
  toggle(): Promise<void>;
  switchMode(source?: "ui" | "global" | string): void;
  pushToTalkDown(): Promise<void>;
  pushToTalkUp(): Promise<void>;
  dispose(): void;
}
