// Text injection: delivering dictated text, and knowing whether the user is
// working in the application or elsewhere.
export {
  CLIPBOARD_WRITE_FAILED,
  ClipboardTextInjector,
  createTextInjector,
  DesktopTextInjector,
  InjectionTargetLostError,
  type InjectionReport,
  type InjectionTarget,
  type TextInjector,
} from "./text-injector";
export { FOCUS_GRACE_MS, isAppFocused, trackMainWindowFocus } from "./focus-tracker";
