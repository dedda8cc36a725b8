export { AmbientWidgetPage } from "./ambient-widget-page";
