export { App } from "./app";
export { AppRoutes } from "./routes";
export { startEntry } from "./entry";
export { selectView, type EntryView } from "./view-selection";
export { AppLayout } from "./layout/app-layout";
export { useLayoutOutletContext, type LayoutOutletContext } from "./layout/layout-context";
export {
  NAV_ITEMS,
  SETTINGS_NAV_ITEM,
  REMOTE_NAV_ITEM,
  HISTORY_NAV_ITEM,
  MOBILE_TABS,
  isNavItemActive,
  pageTitleFor,
  hidesNewDocumentButton,
  type NavItem,
  type MobileTab,
} from "./nav";
export { MIC_GRANTED_KEY, type MicPermissionState } from "./hooks/microphone-permission";
export { useMicrophonePermission } from "./hooks/use-microphone-permission";
export { useScreenWakeLock } from "./hooks/use-screen-wake-lock";
export { useThemeClass } from "./hooks/use-theme-class";
export { useSessionBootstrap } from "./hooks/use-session-bootstrap";
