// The consultation widget: its page, and the main window's side that shows,
// places and feeds its window and takes the observations it hands over, each
// into one document however often the page reloads meanwhile.
export { AmbientWidgetPage } from "./ambient-widget-page";
export {
  showAmbientWidget,
  hideAmbientWidget,
  applyAmbientWidgetPosition,
  sendAmbientWidgetSettings,
  showAmbientWidgetForPhone,
  hideAmbientWidgetForPhone,
  showAmbientWidgetMainWindow,
} from "./widget-window";
export {
  AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT,
  deliveryFrom,
  peekAmbientWidgetDeliverPending,
  consumeAmbientWidgetDeliverPending,
  isNewDelivery,
  markDeliveryHandled,
  type AmbientDelivery,
} from "./delivery";
export { handOffDocumentFor, forgetHandOffDocument, openHandOffDocument } from "./handoff-document";
