// The sign-in pages, loaded with their routes.
export { LoginPage } from "./login-page";
export { HubAuthCallbackPage } from "./hub-auth-callback-page";
export { DesktopAuthBridgePage } from "./desktop-auth-bridge-page";
