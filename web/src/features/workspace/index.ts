// The home workspace: the first screen of the main window, from which a
// dictation starts and the latest dictations are at hand.
export { HomeWorkspacePage } from "./home-workspace-page";
