// The main window's controller wired to the real pieces: the page's capture
// and client, the orchestrator, the overlay, the settings and the sounds.
import { documentRepository, documentsStore, documentErrorMessage } from "@/features/documents";
import { historyApi } from "@/features/history";
import {
  applySystemAudioDucking,
  flashDeliveryNotice,
  flashOverlayError,
  notifyModeSwitch,
  pushOverlayLevel,
  pushOverlayState,
  restoreSystemAudio,
} from "@/features/overlay";
import { isDesktopApp, platformCapabilities } from "@/shared/session";
import { settingsStore } from "@/features/settings";
import { invoke } from "@/shared/shell";
import { toast } from "@/shared/ui";
import {
  AssistantService,
  archiveOutOfAppDictation,
  createDictationController,
  getPageDelivery,
  createPostProcessor,
  dictationStreams,
  getRecordingOrchestrator,
  isAppFocused,
  occupancyStealStore,
  onActiveDocumentTargetChange,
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
  });
  return pageController;
}

/** Asking for the screen-audio permission only makes sense in the desktop application. */
export async function requestSystemAudioPermission(): Promise<boolean> {
  if (!isDesktopApp()) return true;
  try {
    return (await invoke<boolean | null>("request_system_audio_permission")) ?? false;
  } catch (error) {
    console.warn("[audio] permission enregistrement écran", error);
    return false;
  }
}

export async function requestSystemAudioPermissionIfNeeded(enabled: boolean): Promise<boolean> {
  return enabled ? requestSystemAudioPermission() : true;
}

type Disarm = () => void;
const noDisarm: Disarm = () => undefined;

/** The voice-edit preview plugs its confirmation keys in here; until then there is nothing to arm. */
export function armDeepTextConfirmKeys(_callback: (decision: "confirm" | "cancel") => void): Disarm {
  return noDisarm;
}

export function armDeepTextVoiceConfirm(_callback: (decision: "confirm" | "cancel") => void, _deviceId: string | null, _language: string): Disarm {
  return noDisarm;
}
