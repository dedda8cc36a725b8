export { OverlayPage } from "./overlay-page";
