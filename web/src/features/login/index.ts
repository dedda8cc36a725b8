// Sign-in through the account hub: the login page, the two callback pages,
// the sign-in prompt and the hook that starts a flow and, in the desktop
// application, receives the tokens from the loopback listener.

export {
  LOOPBACK_PORT_MIN,
  LOOPBACK_PORT_MAX,
  isLoopbackPort,
  isListenerNonce,
  loopbackAuthUrl,
  desktopAuthCallbackUrl,
  hubPageUrl,
  browserCallbackUrl,
  type HubMode,
  type HubListener,
} from "./urls";
export { useHubAuth, type HubAuth } from "./use-hub-auth";
export { SignInPrompt, type SignInPromptProps } from "./sign-in-prompt";
export { LoginPage } from "./login-page";
export { HubAuthCallbackPage, HUB_CALLBACK_SLOW_MS, type HubCallbackTokens } from "./hub-auth-callback-page";
export { DesktopAuthBridgePage, type DesktopCallbackParts } from "./desktop-auth-bridge-page";
export const LOGIN_ROUTE_PATHS = {
  login: "/login",
  // The addresses the callbacks are left at once their tokens were taken out.
  hubCallback: "/hub-auth",
  desktopBridge: "/desktop-auth",
} as const;
