// Feedback reports: the floating button and its dialog, and the settings pane.
export {
  buildFeedbackReport,
  sendFeedbackReport,
  postFeedbackReport,
  feedbackAuthHeaders,
  validEmailOrUndefined,
  reportInterface,
  reportEnvironment,
  type ReportType,
  type FeedbackReport,
  type FeedbackFields,
} from "./feedback-report";
export { feedbackDialogStore } from "./feedback-dialog-store";
export { FeedbackButton, FeedbackDialog } from "./feedback-dialog";
export { FeedbackPane, type FeedbackPaneProps } from "./feedback-pane";
