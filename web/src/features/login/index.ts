// Sign-in through the account hub: the login page, the two callback pages,
// the sign-in prompt and the hook that starts a flow and, in the desktop
// application, receives the tokens from the loopback listener.

export { useHubAuth } from "./use-hub-auth";
export { SignInPrompt } from "./sign-in-prompt";
export const LOGIN_ROUTE_PATHS = {
  login: "/login",
  hubCallback: "/hub-auth/:accessToken/:refreshToken",
  desktopBridge: "/desktop-auth/:port/:nonce/:accessToken/:refreshToken",
} as const;
