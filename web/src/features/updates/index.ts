// Updates of the desktop application: the state shared by the start-up
// check, the prompt and the settings pane.
export { useStartupUpdateCheck } from "./use-startup-update-check";
export { UpdatePromptDialog } from "./update-prompt-dialog";
export { UpdatesPane } from "./updates-pane";
