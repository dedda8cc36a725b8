// The main window's controller wired to the real pieces: the page's capture
// and client, the orchestrator, the overlay, the settings and the sounds.
import { documentRepository, documentsStore, documentErrorMessage } from "@/features/documents";
import { historyApi } from "@/features/history";
import {
  CONFIRM_KEY_BINDINGS,
  createControllerDeepTextHooks,
  createDeepTextSession,
  learnFromAppliedEdits,
  parseVoiceConfirmation,
  previewConfirmation,
  watchInjectedText,
  type ConfirmDecision,
  type Disarm,
} from "@/features/deep-text";
import {
  applySystemAudioDucking,
  flashDeepTextNotice,
  flashDeliveryNotice,
  flashOverlayError,
  hideDeepTextPreview,
  notifyModeSwitch,
  pushOverlayLevel,
  pushOverlayState,
  restoreSystemAudio,
  showDeepTextPreview,
  type OverlayState,
} from "@/features/overlay";
import { authStore, isDesktopApp, platformCapabilities } from "@/shared/session";
import { settingsStore } from "@/features/settings";
import { invoke, registerGlobalShortcut, unregisterGlobalShortcut } from "@/shared/shell";
import { toast } from "@/shared/ui";
import {
  AssistantService,
  archiveOutOfAppDictation,
  createDictationController,
  getPageDelivery,
  createPostProcessor,
  dictationStatusStore,
  dictationCapture,
  dictationStreams,
  getRecordingOrchestrator,
  isAppFocused,
  occupancyStealStore,
  onActiveDocumentTargetChange,
  pasteAndTell,
  playDictationSound,
  textInjector,
  type DictationController,
} from "@/features/dictation";

const assistant = new AssistantService();
export const pageDelivery = getPageDelivery();
// An observation that finished while no document was open goes into the next one that opens.
onActiveDocumentTargetChange((target) => {
  if (target) pageDelivery.flushPendingObservation();
});
export const { postProcessDictation, persistFinalText, recordDeepTextEditInHistory } = createPostProcessor({
  assistant,
  history: historyApi,
});

let pageController: DictationController | null = null;

function pageOverlayState(): OverlayState {
  const s = settingsStore.getState();
  return {
    status: dictationStatusStore.getState().status,
    mode: s.mode === "assistant" ? "assistant" : "dictation",
    position: s.overlayPosition,
    alwaysVisible: s.overlayAlwaysVisible,
    adaptToDock: s.overlayAdaptToDock,
  };
}

const deepTextSession = createDeepTextSession(pageOverlayState, {
  isSignedIn: () => authStore.getState().isAuthenticated,
  toast,
  play(sound) {
    if (settingsStore.getState().dictationSounds) playDictationSound(sound);
  },
  flashNotice: flashDeepTextNotice,
  flashError: flashOverlayError,
  insertDictation: async (text) => {
    await pasteAndTell(textInjector, text, { toast, flash: (message) => void flashOverlayError(pageOverlayState(), message) });
  },
  learn: learnFromAppliedEdits,
});

const deepTextHooks = createControllerDeepTextHooks({
  session: deepTextSession,
  confirmation() {
    if (settingsStore.getState().deepTextConfirmMode !== "preview") return undefined;
    const { audioInputDeviceId, language } = settingsStore.getState();
    return previewConfirmation({
      showPreview: (summary, items) => showDeepTextPreview(pageOverlayState(), summary, items),
      hidePreview: () => hideDeepTextPreview(pageOverlayState()),
      armKeys: armDeepTextConfirmKeys,
      armVoice: (decide) => armDeepTextVoiceConfirm(decide, audioInputDeviceId, language),
    });
  },
  recordInHistory: (instruction, edits) => recordDeepTextEditInHistory(dictationStreams.lastRecordId(), instruction, edits),
  watchInjected: watchInjectedText,
});

export function getDictationController(): DictationController {
  pageController ??= createDictationController({
    streams: dictationStreams,
    injector: textInjector,
    orchestrator: getRecordingOrchestrator(),
    delivery: pageDelivery,
    postProcessDictation,
    async archive(input) {
      const document = await archiveOutOfAppDictation(documentRepository, input);
      // The repository announces the new document itself; the list shows it now.
      if (document) documentsStore.getState().upsertDocument(document);
      return document;
    },
    settings: settingsStore,
    isAppFocused,
    caretInjection: () => platformCapabilities.caretInjection,
    requestSteal: (occupant, resume) => occupancyStealStore.getState().requestSteal(occupant, resume),
    toast,
    play: playDictationSound,
    overlay: {
      push: (state) => void pushOverlayState(state),
      level: pushOverlayLevel,
      flashError: (state, message) => void flashOverlayError(state, message),
      flashDelivery: flashDeliveryNotice,
      notifyMode: (state) => void notifyModeSwitch(state),
    },
    systemAudio: { duck: (mode) => void applySystemAudioDucking(mode), restore: () => void restoreSystemAudio() },
    documentErrorMessage,
    deepText: deepTextHooks,
  });
  return pageController;
}

/** Asking for the screen-audio permission only makes sense in the desktop application. */
export async function requestSystemAudioPermission(): Promise<boolean> {
  if (!isDesktopApp()) return true;
  try {
    return ((await invoke("request_system_audio_permission")) as boolean | null) ?? false;
  } catch (error) {
    console.warn("[audio] permission enregistrement écran", error);
    return false;
  }
}

export async function requestSystemAudioPermissionIfNeeded(enabled: boolean): Promise<boolean> {
  return enabled ? requestSystemAudioPermission() : true;
}

const noDisarm: Disarm = () => undefined;

/** The confirmation keys are held system-wide only while a preview waits for an answer. */
export async function armDeepTextConfirmKeys(callback: (decision: ConfirmDecision) => void): Promise<Disarm> {
  if (!isDesktopApp()) return noDisarm;
  const registered: string[] = [];
  for (const [accelerator, decision] of CONFIRM_KEY_BINDINGS) {
    try {
      await registerGlobalShortcut(accelerator, (event) => {
        if (event.state === "Pressed") callback(decision);
      });
      registered.push(accelerator);
    } catch (error) {
      console.warn("[tolvek:deep-text] enregistrement touche confirm KO", accelerator, error);
    }
  }
  return () => {
    for (const accelerator of registered) void unregisterGlobalShortcut(accelerator).catch(() => undefined);
  };
}

/** A short second listening whose words can answer the preview ("applique", "annule"). */
export async function armDeepTextVoiceConfirm(
  callback: (decision: ConfirmDecision) => void,
  deviceId: string | null,
  language: string,
): Promise<Disarm> {
  if (!isDesktopApp()) return noDisarm;
  let disarmed = false;
  const disarm: Disarm = () => {
    if (disarmed) return;
    disarmed = true;
    void dictationStreams.abandon().catch((error: unknown) => {
      console.warn("[tolvek:deep-text] abandon de la reprise vocale KO", error);
      void dictationCapture.stop();
    });
  };
  const logError = (error: Error) => console.warn("[tolvek:deep-text] reprise vocale en erreur", error);
  try {
    await dictationStreams.start({
      language,
      deviceId,
      onPartial(text) {
        const decision = parseVoiceConfirmation(text);
        if (decision) callback(decision);
      },
      onAudioLevel: () => undefined,
      onError: logError,
      onConnectionStatus: () => undefined,
      onWarning: logError,
      onRecordingLimit: logError,
    });
  } catch (error) {
    disarm();
    throw error;
  }
  return disarm;
}
