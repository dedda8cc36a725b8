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
  readScreenLogicalSize,
  applyAndVerifyContainerSize,
  LEVEL_INTERVAL_MS,
  MODE_NOTICE_MS,
  DEEP_TEXT_NOTICE_MS,
  ERROR_NOTICE_MS,
} from "./overlay-driver";
export {
  computeWindowPosition,
  confirmContainerSize,
  splitPosition,
  OVERLAY_SIZE,
  OVERLAY_MARGIN,
  DEFAULT_CONFIRM_CONTAINER,
} from "./placement";
export {
  setDockVisible,
  applySystemAudioDucking,
  restoreSystemAudio,
  getScreenWorkAreaInsets,
  setLaunchAtStartup,
  isLaunchAtStartupEnabled,
  type SystemAudioMode,
} from "./system-commands";
export { soundwaveBarLevels, fitPreviewHeight, confirmHintText, formatAcceleratorForDisplay } from "./card-model";
export {
  OVERLAY_EVENTS,
  ZERO_INSETS,
  type OverlayState,
  type OverlayStatus,
  type OverlayMode,
  type OverlayPosition,
  type DeepTextNotice,
  type EditPreviewItem,
  type WorkAreaInsets,
  type ScreenArea,
} from "./types";
