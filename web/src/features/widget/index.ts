// The consultation widget: its page, and the main window's side that shows,
// places and feeds its window and takes the observations it hands over, each
// into one document however often the page reloads meanwhile.
export { AmbientWidgetPage } from "./ambient-widget-page";
export {
  AMBIENT_WIDGET_LABEL,
  AMBIENT_WIDGET_SIZE,
  AMBIENT_WIDGET_PENDING_KEY,
  AMBIENT_WIDGET_AUTO_START_EVENT,
  AMBIENT_WIDGET_SETTINGS_EVENT,
  AMBIENT_WIDGET_CLOSED_EVENT,
  showAmbientWidget,
  hideAmbientWidget,
  applyAmbientWidgetPosition,
  emitAmbientWidgetSettings,
  sendAmbientWidgetSettings,
  showAmbientWidgetForPhone,
  hideAmbientWidgetForPhone,
  markAmbientWidgetPending,
  peekAmbientWidgetPending,
  consumeAmbientWidgetPending,
  showAmbientWidgetMainWindow,
  type AmbientWidgetSettingsPayload,
  type ShowAmbientWidgetOptions,
} from "./widget-window";
export {
  AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT,
  parseAmbientDelivery,
  deliveryFrom,
  persistAmbientWidgetDeliverPending,
  peekAmbientWidgetDeliverPending,
  consumeAmbientWidgetDeliverPending,
  purgeAmbientWidgetDeliverPendingForScope,
  emitAmbientWidgetDeliverDocument,
  isNewDelivery,
  markDeliveryHandled,
  type AmbientDelivery,
} from "./delivery";
export {
  HANDOFF_DOCUMENT_KEY,
  handOffDocumentFor,
  forgetHandOffDocument,
  openHandOffDocument,
  type HandOffDocument,
  type HandOffDocumentAccess,
} from "./handoff-document";
