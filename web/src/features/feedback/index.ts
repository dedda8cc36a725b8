// Feedback reports: the floating button and its dialog, and the settings pane.
export { FeedbackButton, FeedbackDialog } from "./feedback-dialog";
export { FeedbackPane } from "./feedback-pane";
