// Updates of the desktop application: the state shared by the start-up
// check, the prompt and the settings pane.
export { updaterStore, type UpdaterState, type UpdaterStatus } from "./updater-store";
export { checkForUpdate, downloadAndInstallUpdate, relaunchApp, type UpdateInfo } from "./update-commands";
export { useStartupUpdateCheck } from "./use-startup-update-check";
export { UpdatePromptDialog } from "./update-prompt-dialog";
export { UpdatesPane } from "./updates-pane";
