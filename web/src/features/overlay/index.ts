// The overlay window: its page, and the main window's side that drives it.
export { OverlayPage } from "./overlay-page";
export {
  pushOverlayState,
  pushOverlayLevel,
  notifyModeSwitch,
  flashDeepTextNotice,
  flashDeliveryNotice,
  flashOverlayError,
  showDeepTextPreview,
  hideDeepTextPreview,
  applyPosition,
  positionOverlayWindow,
} from "./overlay-driver";
export { setDockVisible, applySystemAudioDucking, restoreSystemAudio, isLaunchAtStartupEnabled } from "./system-commands";
export { type OverlayState, type OverlayPosition, type EditPreviewItem } from "./types";
