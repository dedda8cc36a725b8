// The login chunk: loaded on demand, only in the desktop application.

import { invoke, listen, type UnlistenFn } from "@/shared/shell";
import { getWebAppOrigin } from "@/shared/session";
import { openInDefaultBrowser } from "./shell-open";
import { desktopAuthCallbackUrl, hubPageUrl, isListenerNonce, isLoopbackPort, type HubListener, type HubMode } from "./urls";

export const HUB_TOKENS_EVENT = "hub-auth-tokens";

export interface HubTokensPayload {
  access_token: string;
  refresh_token: string;
}

export const LISTENER_ANSWER_ERROR = "Réponse inattendue de l'écoute de connexion";

function asListener(answer: unknown): HubListener {
  const { port, nonce } = (answer ?? {}) as Partial<HubListener>;
  if (!isLoopbackPort(port) || !isListenerNonce(nonce)) throw new Error(LISTENER_ANSWER_ERROR);
  return { port, nonce };
}

/** Starts the listener and opens the hub's page in the default browser; rejects when the listener cannot start. */
export async function startDesktopHubAuth(hubOrigin: string, mode: HubMode): Promise<void> {
  const listener = asListener(await invoke("start_hub_listener"));
  const callback = desktopAuthCallbackUrl(listener, getWebAppOrigin());
  await openInDefaultBrowser(hubPageUrl(hubOrigin, mode, callback));
}

function isTokensPayload(value: unknown): value is HubTokensPayload {
  const payload = value as Partial<HubTokensPayload> | null;
  return (
    typeof payload?.access_token === "string" &&
    payload.access_token !== "" &&
    typeof payload.refresh_token === "string" &&
    payload.refresh_token !== ""
  );
}

export function onDesktopHubTokens(handler: (payload: HubTokensPayload) => void): Promise<UnlistenFn> {
  return listen<unknown>(HUB_TOKENS_EVENT, (event) => {
    if (isTokensPayload(event.payload)) handler(event.payload);
  });
}
