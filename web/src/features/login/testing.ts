// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { LoginPage } from "./login-page";
export { HubAuthCallbackPage } from "./hub-auth-callback-page";
export { DesktopAuthBridgePage } from "./desktop-auth-bridge-page";
