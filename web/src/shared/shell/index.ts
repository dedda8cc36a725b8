// The JS API of the window shell: the only way pages reach the host.
export { invoke, isDesktopShell, shellCommand, type BridgeEvent, type ShellCommandName, type TolvekBridge, type UnlistenFn } from "./core";
export { hasHostErrorCode, hostErrorCode, hostErrorText, HOST_ERROR_CODES } from "./host-errors";
export type * from "./contract";
export { emit, emitTo, listen, once, type Event, type EventCallback } from "./event";
export { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize, type Position, type Size } from "./dpi";
export { FOCUS_CHANGED_EVENT, getCurrentWindow, Window, type Monitor } from "./window";
export { load as loadStore, type Store, type StoreOptions, type RecoveredFile } from "./plugins/store";
export { check as checkForShellUpdate, Update, type DownloadEvent } from "./plugins/updater";
export { relaunch } from "./plugins/process";
export { enable as enableAutostart, disable as disableAutostart, isEnabled as isAutostartEnabled } from "./plugins/autostart";
export {
  register as registerGlobalShortcut,
  unregister as unregisterGlobalShortcut,
  isRegistered as isGlobalShortcutRegistered,
  type ShortcutEvent as GlobalShortcutEvent,
  type ShortcutHandler as GlobalShortcutHandler,
  type ShortcutState as GlobalShortcutState,
} from "./plugins/global-shortcut";
